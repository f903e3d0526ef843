#pragma once
#include <filesystem>

#include "server/http.hpp"

namespace gemwood::server {

// The browser build's files, served as a static site: only GET and HEAD, a folder's
// index.html and never a listing, the compressed copy beside a file (FILE.gz, when it is as
// new as the file) to a client that takes gzip, ETags from size and time with 304 answers,
// no-cache so that the service worker revalidates, and nothing outside the folder: no "..",
// no encoded or doubled slash tricks, no link that leads out of it.
class StaticFiles {
public:
    // Throws std::runtime_error when `root` is no folder.
    explicit StaticFiles(const std::filesystem::path& root);

    HttpReply serve(const HttpRequest& request) const;

private:
    std::filesystem::path root_;  // canonical: every link in it resolved
};

}  // namespace gemwood::server

/*
 * Answers GET and HEAD requests with files from one folder. A request's path is first checked as
 * text, then resolved on disk and compared with the folder's own resolved path, so links are
 * followed before the comparison. A folder leads to its index.html, and a .gz copy beside a file
 * may stand in for it. The reply carries the chosen file's path and size rather than its content,
 * or a 304 when the client already holds that version.
 */
#include "server/static_files.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace gemwood::server {
namespace {

namespace fs = std::filesystem;

struct ContentType {
    std::string_view extension;
    std::string_view type;
};
// Searched from the top for an exact match, so an extension is written here in lower case with its
// dot.
constexpr std::array kContentTypes{
    ContentType{".html", "text/html; charset=utf-8"},
    ContentType{".js", "text/javascript; charset=utf-8"},
    ContentType{".mjs", "text/javascript; charset=utf-8"},
    ContentType{".wasm", "application/wasm"},
    ContentType{".data", "application/octet-stream"},
    ContentType{".webmanifest", "application/manifest+json"},
    ContentType{".json", "application/json"},
    ContentType{".map", "application/json"},
    ContentType{".css", "text/css; charset=utf-8"},
    ContentType{".svg", "image/svg+xml"},
    ContentType{".png", "image/png"},
    ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},
    ContentType{".gif", "image/gif"},
    ContentType{".webp", "image/webp"},
    ContentType{".ico", "image/x-icon"},
    ContentType{".txt", "text/plain; charset=utf-8"},
    ContentType{".ttf", "font/ttf"},
    ContentType{".otf", "font/otf"},
    ContentType{".woff", "font/woff"},
    ContentType{".woff2", "font/woff2"},
    ContentType{".mp3", "audio/mpeg"},
    ContentType{".ogg", "audio/ogg"},
    ContentType{".wav", "audio/wav"},
    ContentType{".gz", "application/gzip"},
};
constexpr std::string_view kDefaultType = "application/octet-stream";

// The case of the name does not matter: both app.js and APP.JS find ".js". A name without an
// extension gets the default type.
std::string_view contentTypeOf(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ContentType& t : kContentTypes)
        if (t.extension == ext) return t.type;
    return kDefaultType;
}

// The time is kept twice: in milliseconds for the ETag and for comparing a file with its .gz copy,
// in whole seconds for Last-Modified.
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t mtimeMs = 0;
    std::time_t mtime = 0;
    bool regular = false, directory = false;
};

std::optional<FileFacts> factsOf(const fs::path& path) {
    // stat() follows links, so the facts are those of the file a link leads to.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileFacts{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, st.st_mtim.tv_sec,
                     S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
}

// Whether an Accept-Encoding header takes gzip (or anything) at a weight above zero.
bool takesGzip(std::string_view header) {
    // Takes one comma-separated entry a round. For "br, gzip;q=0.5" the first is passed over, and
    // the second has the weight 0.5 and returns true. "gzip;q=0" alone returns false, as does an
    // empty header.
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view part = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const auto semi = part.find(';');
        std::string coding(part.substr(0, semi));
        std::erase_if(coding, [](char c) { return c == ' ' || c == '\t'; });
        for (char& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (coding != "gzip" && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        std::string params(part.substr(semi + 1));
        std::erase_if(params, [](char c) { return c == ' ' || c == '\t'; });
        const auto q = params.find("q=");
        if (q == std::string::npos || std::strtod(params.c_str() + q + 2, nullptr) > 0) return true;
    }
    return false;
}

// The quotes belong to the tag: in the list "5-a", "7-b" the tag "7-b" is found with its quotes,
// after the spaces around each entry are trimmed.
bool listsTag(std::string_view header, std::string_view tag) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view part = header.substr(0, comma);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (part == tag) return true;
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    }
    return false;
}

// HTTP dates are in GMT with English names. strftime() takes the names from the process's locale,
// so setting another one would change them. gmtime_r() fills a local value, so threads do not
// share a buffer.
std::string httpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Sets the whole header list, so callers add headers such as Allow or Location to the reply
// afterwards.
HttpReply plain(int status, std::string_view text) {
    HttpReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::string(text) + "\n";
    r.headers = {{"Cache-Control", "no-cache"}};
    return r;
}

// Both paths must be resolved already, as this compares text. The slash test keeps out neighbours
// with the same beginning: for the root /srv/web, the path /srv/web2/x matches the first 8
// characters, but the next one is 2 and not a slash.
bool inside(const fs::path& root, const fs::path& path) {
    const std::string r = root.string(), p = path.string();
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

}  // namespace

// The folder is resolved once, so serve() can compare resolved paths with it. A missing folder, or
// a path that is not one, stops the construction with an exception.
StaticFiles::StaticFiles(const fs::path& root) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_)) throw std::runtime_error("no folder " + root.string() + " to serve");
}

HttpReply StaticFiles::serve(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpReply r = plain(405, "method not allowed");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    // The path is decoded once already; anything that could name a place outside the folder
    // after that is refused rather than cleaned up.
    const std::string& path = request.path;
    if (!path.starts_with("/") || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos ||
        path.find("//") != std::string::npos || path == "/.." || path.find("/../") != std::string::npos || path.ends_with("/.."))
        return plain(404, "not found");
    std::error_code ec;
    // The leading slash is dropped because joining an absolute path would replace the root instead
    // of extending it; the refusal of "//" above matters for the same reason. canonical() fails
    // for a path that does not exist, and that gives a 404 as well.
    const fs::path real = fs::canonical(root_ / path.substr(1), ec);
    if (ec || !inside(root_, real)) return plain(404, "not found");

    fs::path file = real;
    auto facts = factsOf(file);
    if (facts && facts->directory) {
        const fs::path index = file / "index.html";
        const auto indexFacts = factsOf(index);
        if (!indexFacts || !indexFacts->regular) return plain(404, "not found");
        // Without the final slash a browser would resolve a page's relative links one level too
        // high: from /docs, style.css would mean /style.css and not /docs/style.css.
        if (!path.ends_with("/")) {
            HttpReply r = plain(301, "moved");
            r.headers.emplace_back("Location", path + "/");
            return r;
        }
        file = index;
        facts = indexFacts;
    }
    if (!facts || !facts->regular) return plain(404, "not found");

    HttpReply r;
    r.contentType = std::string(contentTypeOf(file));
    // no-cache lets a browser keep the file but makes it ask again before each use, which the ETag
    // below answers cheaply with a 304.
    r.headers = {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
    // The content type stays that of the file asked for, while size, date and body come from
    // whichever file is served.
    fs::path served = file;
    FileFacts servedFacts = *facts;
    bool gzipped = false;
    if (file.extension() != ".gz") {
        fs::path gz = file;
        // Appends to the name, so app.js becomes app.js.gz; the / operator would look for a file
        // inside app.js.
        gz += ".gz";
        const auto gzFacts = factsOf(gz);
        // A copy older than its file is left over from an earlier build.
        if (gzFacts && gzFacts->regular && gzFacts->mtimeMs >= facts->mtimeMs) {
            // Sent even when the client gets the plain file, so that a cache between them keeps
            // the two forms apart.
            r.headers.emplace_back("Vary", "Accept-Encoding");
            if (takesGzip(request.acceptEncoding)) {
                served = gz;
                servedFacts = *gzFacts;
                gzipped = true;
                r.headers.emplace_back("Content-Encoding", "gzip");
            }
        }
    }
    // A size of 255 and a time of 4096 ms give "ff-1000", or "ff-1000-gz" for the compressed copy,
    // so the two forms do not share a tag. A changed size or time makes a new tag without reading
    // the file.
    const std::string etag =
        "\"" + hex(servedFacts.size) + "-" + hex(static_cast<std::uint64_t>(servedFacts.mtimeMs)) + (gzipped ? "-gz" : "") + "\"";
    r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Last-Modified", httpDate(servedFacts.mtime));
    if (!request.ifNoneMatch.empty() && listsTag(request.ifNoneMatch, etag)) {
        // The headers set so far go with the 304, but no file is attached.
        r.status = 304;
        return r;
    }
    r.file = served;
    r.fileSize = servedFacts.size;
    return r;
}

}  // namespace gemwood::server

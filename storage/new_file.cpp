#include "storage/new_file.hpp"

#include <cerrno>
#include <unistd.h>

namespace gemwood::storage {
namespace {

// A temporary name taken already belongs to another copy of the game, or is a planted link:
// a few more are tried, never that one.
constexpr int kTemporaryNameTries = 8;

std::string pathIn(const std::string& directory, std::string_view name) {
    std::string path = directory.empty() ? std::string(".") : directory;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

// Creates a hidden temporary file of this process for `name` in `directory`.
Errno createTemporary(FileLayer& files, const std::string& directory, std::string_view name, std::string& temp,
                      FileHandle& handle) {
    Errno error = 0;
    for (int attempt = 1; attempt <= kTemporaryNameTries; ++attempt) {
        temp = pathIn(directory, "." + std::string(name) + "." + std::to_string(::getpid()) + "-" +
                                     std::to_string(attempt) + ".tmp");
        error = files.openForWrite(temp, handle);
        if (error != EEXIST) return error;
    }
    return error;
}

}  // namespace

NewFile saveAsNewFile(FileLayer& files, const std::string& directory, std::string_view stem, std::string_view extension,
                      std::string_view bytes) {
    const std::string firstName = std::string(stem).append(extension);
    NewFile saved{pathIn(directory, firstName), 0, {}};
    std::string temp;
    FileHandle handle{};
    if ((saved.error = createTemporary(files, directory, firstName, temp, handle)) != 0) {
        saved.failedStep = "open";
        return saved;
    }
    if ((saved.error = files.write(handle, bytes)) != 0) saved.failedStep = "write";
    else if ((saved.error = files.sync(handle)) != 0) saved.failedStep = "fsync";
    // Always closed; a close error counts too, as it may be a delayed write error.
    if (const Errno closeError = files.close(handle); saved.error == 0 && closeError != 0) {
        saved.error = closeError;
        saved.failedStep = "close";
    }
    // The names in turn, until one is free: each one taken is a file that exists, so the
    // search ends however many there are.
    for (unsigned long long n = 2; saved.error == 0; ++n) {
        const Errno moved = files.renameNoReplace(temp, saved.path);
        if (moved == 0) break;
        if (moved != EEXIST) {
            saved.error = moved;
            saved.failedStep = "rename";
            break;
        }
        saved.path = pathIn(directory, std::string(stem) + "-" + std::to_string(n) + std::string(extension));
    }
    if (saved.error != 0) {
        static_cast<void>(files.remove(temp));  // only this save's own file
        return saved;
    }
    // The file is in place; only its survival of a power cut is in doubt should this fail.
    static_cast<void>(files.syncDirectory(directory.empty() ? std::string(".") : directory));
    return saved;
}

}  // namespace gemwood::storage

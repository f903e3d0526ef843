#include "storage/file_layer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace gemwood::storage {
namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask decides what others may do
constexpr std::size_t kReadChunkBytes = 4096;

int fdOf(FileHandle file) { return static_cast<int>(file); }

}  // namespace

Errno PosixFileLayer::openForRead(const std::string& path, FileHandle& out) {
    int fd = -1;
    do {
        // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, for ever. O_NOFOLLOW:
        // a link fails with ELOOP (kSymbolicLink) instead of handing over another file's bytes.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const Errno error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        return error;
    }
    out = FileHandle{fd};
    return 0;
}

Errno PosixFileLayer::readAll(FileHandle file, std::size_t maxBytes, std::string& out) {
    out.clear();
    char chunk[kReadChunkBytes];
    while (out.size() < maxBytes) {
        const std::size_t want = std::min(sizeof chunk, maxBytes - out.size());
        const ssize_t got = ::read(fdOf(file), chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return 0;
}

Errno PosixFileLayer::openForWrite(const std::string& path, FileHandle& out) {
    int fd = -1;
    do {
        // O_EXCL: a link planted at the name fails the open instead of redirecting the write.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    out = FileHandle{fd};
    return 0;
}

Errno PosixFileLayer::write(FileHandle file, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fdOf(file), data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

Errno PosixFileLayer::sync(FileHandle file) {
    return ::fsync(fdOf(file)) == 0 ? 0 : errno;
}

Errno PosixFileLayer::close(FileHandle file) {
    // No retry on EINTR: Linux has released the descriptor already, and retrying could close
    // a descriptor another thread just opened.
    return ::close(fdOf(file)) == 0 ? 0 : errno;
}

Errno PosixFileLayer::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

Errno PosixFileLayer::renameNoReplace(const std::string& from, const std::string& to) {
#ifdef __EMSCRIPTEN__
    // The page's memory file system has neither renameat2 nor hard links, and nothing but the
    // game itself writes in it, so nothing can come between the look and the rename.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return rename(from, to);
#else
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot (some network and FUSE ones): a hard link never replaces
    // anything either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());  // should it fail, the file is in place under two names
    return 0;
#endif
}

Errno PosixFileLayer::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

Errno PosixFileLayer::syncDirectory(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    Errno result = ::fsync(fd) == 0 ? 0 : errno;
    // EINVAL: this file system cannot sync directories at all; there is nothing better to do.
    if (result == EINVAL) result = 0;
    ::close(fd);
    return result;
}

Errno PosixFileLayer::checkWritable(const std::string& path) {
    // AT_EACCESS: judge by the effective ids, which are the ones open() would use.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace gemwood::storage

#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace gemwood::storage {

// Every operation reports an errno value: 0 on success, otherwise the reason (ENOENT, EIO...).
// Plain errno keeps a fault-injecting layer trivial and the console messages exact.
using Errno = int;

// What openForRead reports for a file that is neither a regular file nor a directory.
inline constexpr Errno kNotRegularFile = EINVAL;
// What openForRead reports for a symbolic link at the path, which it never follows.
inline constexpr Errno kSymbolicLink = ELOOP;

// Opaque handle to an open file; only the FileLayer that issued it knows what it means.
enum class FileHandle : int {};

// The handful of file operations value storage needs, each one a separate call so that a test
// layer can make any single step fail. Paths are full paths; no operation retries on its own
// except across EINTR and short transfers.
class FileLayer {
public:
    virtual ~FileLayer() = default;

    // Opens an existing file for reading, never waiting on it and never through a link at the
    // path's last name. ENOENT means it does not exist (and only that); kSymbolicLink a link,
    // dangling or not, whose file may be anyone's; EISDIR a directory, kNotRegularFile anything
    // else that is no regular file (a FIFO, a device, a socket), which could block a read or
    // never end.
    [[nodiscard]] virtual Errno openForRead(const std::string& path, FileHandle& out) = 0;
    // Reads from the current position until end of file or until `maxBytes` bytes are in `out`
    // (replacing its content). Reading a directory fails (EISDIR).
    [[nodiscard]] virtual Errno readAll(FileHandle file, std::size_t maxBytes, std::string& out) = 0;
    // Creates a new file and opens it for writing. EEXIST when anything is there already, a
    // symbolic link too, which is never followed.
    [[nodiscard]] virtual Errno openForWrite(const std::string& path, FileHandle& out) = 0;
    // Writes all of `data`; on failure part of it may have been written.
    [[nodiscard]] virtual Errno write(FileHandle file, std::string_view data) = 0;
    // Flushes the file's data to the device (fsync).
    [[nodiscard]] virtual Errno sync(FileHandle file) = 0;
    // Releases the handle; it is invalid afterwards even when an error is reported.
    [[nodiscard]] virtual Errno close(FileHandle file) = 0;
    // Atomically replaces `to` with `from` (same directory).
    [[nodiscard]] virtual Errno rename(const std::string& from, const std::string& to) = 0;
    // Gives `from` the name `to` (same directory) only where nothing has that name: EEXIST
    // when anything has, a symbolic link too, which is neither followed nor replaced.
    [[nodiscard]] virtual Errno renameNoReplace(const std::string& from, const std::string& to) = 0;
    // Deletes a file. ENOENT when there was nothing to delete.
    [[nodiscard]] virtual Errno remove(const std::string& path) = 0;
    // Flushes a directory's entries to the device, so a rename inside it survives a power cut.
    [[nodiscard]] virtual Errno syncDirectory(const std::string& path) = 0;
    // 0 when the existing file may be written by us, ENOENT when it does not exist, otherwise
    // the reason it may not be written (EACCES, EROFS...). A rename would ignore file
    // permissions, so writers ask first.
    [[nodiscard]] virtual Errno checkWritable(const std::string& path) = 0;
};

// FileLayer over the POSIX calls (open, read, write, fsync, close, rename, renameat2, unlink,
// faccessat).
class PosixFileLayer final : public FileLayer {
public:
    // See FileLayer; files are created with mode 0666 minus the umask.
    Errno openForRead(const std::string& path, FileHandle& out) override;
    Errno readAll(FileHandle file, std::size_t maxBytes, std::string& out) override;
    Errno openForWrite(const std::string& path, FileHandle& out) override;
    Errno write(FileHandle file, std::string_view data) override;
    Errno sync(FileHandle file) override;
    Errno close(FileHandle file) override;
    Errno rename(const std::string& from, const std::string& to) override;
    Errno renameNoReplace(const std::string& from, const std::string& to) override;
    Errno remove(const std::string& path) override;
    Errno syncDirectory(const std::string& path) override;
    Errno checkWritable(const std::string& path) override;
};

}  // namespace gemwood::storage

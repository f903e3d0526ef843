#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "storage/file_layer.hpp"

namespace gemwood::storage {

// A value file holding more than this is damaged or foreign, not one of our values.
inline constexpr std::size_t kMaxValueFileBytes = 4096;

// What a read returns when there is no usable value, and what a missing file is created with.
inline constexpr std::string_view kDefaultValue = "0";

enum class ValueFileEventKind { Read, Write };

// Why a write left a file's old content in place, as the player may be told it.
enum class WriteFailure {
    None,        // the new text is in place
    DiskFull,    // no room (ENOSPC, EDQUOT, or EFBIG under a file-size limit)
    ReadOnly,    // the file system is mounted read-only
    NotAllowed,  // the file or its folder may not be written (EACCES, EPERM)
    InTheWay,    // something that is no value file stands at its name, or at its folder's
    Unreadable,  // not tried: the file's last read failed, so what would be stored is no value
    Other,       // anything else the disk said (EIO...)
};

// The kind of failure a write's errno is.
[[nodiscard]] WriteFailure writeFailureOf(Errno error);

// Reported to the owner after every read and write, so the engine can trace storage traffic.
struct ValueFileEvent {
    ValueFileEventKind kind = ValueFileEventKind::Read;
    std::string file;   // the plain file name asked for
    std::string text;   // Read: the text returned; Write: the text asked to be stored
    // Read: the file was missing and this read created it holding "0".
    bool created = false;
    // Write: the new text is in place. Read: the text is the file's own (false when "0" stands
    // in for a file that could not be read or was refused).
    bool ok = false;
};

// True for a plain file name that may be used as a value file: not empty, no '/', no "..",
// no NUL, and not starting with '.', which is kept for the temporary files of writes.
[[nodiscard]] bool isValidValueFileName(std::string_view name);

// The value file a temporary file of a write stands for (".NAME.PID-N.tmp", exactly as a write
// names it), or empty when `fileName` is no such temporary file.
[[nodiscard]] std::string_view valueNameOfTemporary(std::string_view fileName);

// Deletes the temporary files that writes of the game's own values (isOwnValueFile) killed
// midway left in `directory`: regular files under exactly such a name, and nothing else.
// Only for the process that holds the folder's lock: another's write may be under way.
void removeStaleTemporaryFiles(const std::string& directory);

// The player's values: one short text per file in one directory. Reads never fail (a value
// that cannot be had reads as "0") and writes replace a file atomically or not at all; each
// problem prints one line on stderr, the first time it happens. Not thread-safe; one owner.
class ValueFiles {
public:
    using Observer = std::function<void(const ValueFileEvent&)>;

    // `directory` must exist (empty means the working directory); `files` must outlive this.
    ValueFiles(std::string directory, FileLayer& files);

    // The file's whole content, byte for byte. A missing file is created holding "0" and "0"
    // is returned; any other failure, an oversized file or a refused name returns "0" and
    // leaves the disk as it was.
    [[nodiscard]] std::string read(std::string_view name);
    // As read, but a missing file stays missing: "0" is returned and nothing is created.
    // For the values that exist only once something has been stored in them.
    [[nodiscard]] std::string readIfPresent(std::string_view name);
    // As readIfPresent, for the few values that hold more than a short text (up to `maxBytes`).
    [[nodiscard]] std::string readIfPresent(std::string_view name, std::size_t maxBytes);

    // Replaces the file's content with exactly `text` (through ".NAME.PID-N.tmp", a name no
    // other process shares, then fsync, rename and a directory fsync): whatever stood at the
    // name (a link too) is replaced, never written through. On any failure the old content
    // stays and no temporary file is left.
    // A file whose last read failed for any reason but absence is not written at all: the "0"
    // its reader got is no value, and storing what was computed from it could lose a record.
    // Returns what kept the new text out, or WriteFailure::None; the console has the details.
    WriteFailure write(std::string_view name, std::string_view text);
    // As write, for a value of up to `maxBytes`.
    WriteFailure write(std::string_view name, std::string_view text, std::size_t maxBytes);

    // Called after each read and write; an empty function (the default) disables it.
    void setObserver(Observer observer);

    // The directory the values live in.
    [[nodiscard]] const std::string& directory() const { return directory_; }

private:
    std::string readValue(std::string_view name, bool createMissing, std::size_t maxBytes);
    std::string pathOf(std::string_view name) const;
    // Writes atomically; None when the new content is in place.
    WriteFailure store(std::string_view name, std::string_view text, std::size_t maxBytes);
    // Creates a temporary file of this process for `name`; its name goes to `tempName`.
    Errno createTemporary(std::string_view name, std::string& tempName, FileHandle& handle);
    void notify(const ValueFileEvent& event) const;
    // Prints the problem's line on stderr unless the very same line was printed before.
    void report(std::string_view name, std::string_view message);

    std::string directory_;
    FileLayer& files_;
    Observer observer_;
    std::set<std::string, std::less<>> unreadable_;  // names whose last read failed
    std::set<std::string, std::less<>> reported_;    // console lines printed so far
    unsigned long long writesStarted_ = 0;          // numbers this process's temporary names
};

}  // namespace gemwood::storage

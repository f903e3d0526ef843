#include "storage/value_files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "storage/catalog.hpp"

namespace gemwood::storage {
namespace {

constexpr std::string_view kTempPrefix = ".";
constexpr std::string_view kTempSuffix = ".tmp";
// ".NAME.PID-N.tmp": the process id keeps another copy of the game (or a test's child) off
// this process's names, the count keeps two writes of this process apart.
constexpr char kTagSeparator = '.';
constexpr char kTagJoin = '-';
// A name taken already is someone else's file (or a planted link): a few more names are tried,
// never that one.
constexpr int kTemporaryNameTries = 8;
// Added to a failed read's line: the write skip it causes gets no line of its own.
constexpr std::string_view kKeptUnread = "; left as it is until it can be read";

// The name as it may appear inside one console line: control bytes would break the line.
std::string printable(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7f) ? '?' : c;
    }
    return out;
}

// What stands at a value's name when the open finds no file of ours to read there.
struct NotAValue {
    Errno error;
    std::string_view what;
};
constexpr std::array kNotValues{
    NotAValue{kNotRegularFile, "not a regular file"},
    // Its file may be anyone's (a private key elsewhere): its bytes would go into the trace
    // and into recordings, which players share.
    NotAValue{kSymbolicLink, "a symbolic link, which is never followed"},
};

// Why the open's error means there is no value at the name, or empty for any other error.
std::string_view notAValue(Errno error) {
    for (const NotAValue& row : kNotValues)
        if (row.error == error) return row.what;
    return {};
}

// Closes a listed folder when its listing goes.
struct CloseDirectory {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A whole number from 1 as std::to_string writes it: digits, no leading zero.
bool isTagNumber(std::string_view digits) {
    return !digits.empty() && digits.front() != '0' && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Exactly the tag createTemporary writes: "PID-N".
bool isWriteTag(std::string_view tag) {
    const auto join = tag.find(kTagJoin);
    return join != std::string_view::npos && isTagNumber(tag.substr(0, join)) && isTagNumber(tag.substr(join + 1));
}

std::string errnoText(Errno error) { return std::generic_category().message(error); }

struct WriteErrnoRow {
    Errno error;
    WriteFailure failure;
};
// A file-size limit (EFBIG) keeps a write out just as a full disk does.
constexpr std::array kWriteErrnos{
    WriteErrnoRow{ENOSPC, WriteFailure::DiskFull},   WriteErrnoRow{EDQUOT, WriteFailure::DiskFull},
    WriteErrnoRow{EFBIG, WriteFailure::DiskFull},    WriteErrnoRow{EROFS, WriteFailure::ReadOnly},
    WriteErrnoRow{EACCES, WriteFailure::NotAllowed}, WriteErrnoRow{EPERM, WriteFailure::NotAllowed},
    WriteErrnoRow{EISDIR, WriteFailure::InTheWay},   WriteErrnoRow{ENOTDIR, WriteFailure::InTheWay},
    WriteErrnoRow{EEXIST, WriteFailure::InTheWay},   WriteErrnoRow{ELOOP, WriteFailure::InTheWay},
};

std::string consoleLine(std::string_view name, std::string_view message) {
    std::string line = "gemwood: value file '";
    line += printable(name);
    line += "': ";
    line += message;
    line += '\n';
    return line;
}

std::string stepFailure(std::string_view what, std::string_view step, Errno error) {
    std::string message(what);
    message += " (";
    message += step;
    message += "): ";
    message += errnoText(error);
    return message;
}

}  // namespace

std::string_view valueNameOfTemporary(std::string_view fileName) {
    if (fileName.size() <= kTempPrefix.size() + kTempSuffix.size() || !fileName.starts_with(kTempPrefix) ||
        !fileName.ends_with(kTempSuffix))
        return {};
    const std::string_view inner =
        fileName.substr(kTempPrefix.size(), fileName.size() - kTempPrefix.size() - kTempSuffix.size());
    const auto dot = inner.rfind(kTagSeparator);
    if (dot == std::string_view::npos || !isWriteTag(inner.substr(dot + 1))) return {};
    const std::string_view name = inner.substr(0, dot);
    return isValidValueFileName(name) ? name : std::string_view{};
}

void removeStaleTemporaryFiles(const std::string& directory) {
    const std::unique_ptr<DIR, CloseDirectory> dir(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return;  // the first access of a value will say what is wrong
    const int dirFd = ::dirfd(dir.get());
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        // The folder may be shared (a home folder, a synced one): only a name that one of the
        // game's own values' writes makes is the game's to remove.
        if (!isOwnValueFile(valueNameOfTemporary(entry->d_name))) continue;
        // And only a regular file: a write never makes a link or a folder under that name.
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            stale.emplace_back(entry->d_name);
    }
    // Through the folder that was listed, whatever its path names by now; a failure leaves a
    // name no read takes for a value.
    for (const std::string& name : stale) ::unlinkat(dirFd, name.c_str(), 0);
}

WriteFailure writeFailureOf(Errno error) {
    if (error == 0) return WriteFailure::None;
    for (const WriteErrnoRow& row : kWriteErrnos)
        if (row.error == error) return row.failure;
    return WriteFailure::Other;
}

bool isValidValueFileName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

ValueFiles::ValueFiles(std::string directory, FileLayer& files)
    : directory_(std::move(directory)), files_(files) {
    if (directory_.empty()) directory_ = ".";  // so the directory fsync has something to open
}

void ValueFiles::setObserver(Observer observer) { observer_ = std::move(observer); }

void ValueFiles::report(std::string_view name, std::string_view message) {
    std::string line = consoleLine(name, message);
    // The same problem again (a data directory that cannot be used fails every access) tells
    // nothing new, and would bury the first line in the long run.
    if (!reported_.insert(line).second) return;
    // One call, so that lines from elsewhere do not split it.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ValueFiles::notify(const ValueFileEvent& event) const {
    if (observer_) observer_(event);
}

std::string ValueFiles::pathOf(std::string_view name) const {
    std::string path = directory_;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string ValueFiles::read(std::string_view name) { return readValue(name, true, kMaxValueFileBytes); }

std::string ValueFiles::readIfPresent(std::string_view name) { return readValue(name, false, kMaxValueFileBytes); }

std::string ValueFiles::readIfPresent(std::string_view name, std::size_t maxBytes) { return readValue(name, false, maxBytes); }

std::string ValueFiles::readValue(std::string_view name, bool createMissing, std::size_t maxBytes) {
    ValueFileEvent event{ValueFileEventKind::Read, std::string(name), std::string(kDefaultValue),
                         false, false};
    if (!isValidValueFileName(name)) {
        report(name, "refused to read: not a plain file name");
        notify(event);
        return event.text;
    }

    const std::string path = pathOf(name);
    FileHandle handle{};
    const Errno openError = files_.openForRead(path, handle);
    // Set again below when this read fails; any other outcome tells the file's state.
    if (const auto known = unreadable_.find(name); known != unreadable_.end()) unreadable_.erase(known);
    if (openError == ENOENT) {
        // Only a file that is really absent gets its default; store() reports its own failure.
        if (createMissing) {
            event.created = store(name, kDefaultValue, kMaxValueFileBytes) == WriteFailure::None;
            event.ok = event.created;
        } else {
            event.ok = true;  // absent is this value's own state: never set
        }
        notify(event);
        return event.text;
    }
    if (const std::string_view why = notAValue(openError); !why.empty()) {
        // Left alone, as a damaged file is: it is no value, and replacing it is not our call.
        unreadable_.emplace(name);
        report(name, std::string("ignored: ").append(why).append(", so not a value; left as it is"));
        notify(event);
        return event.text;
    }
    if (openError != 0) {
        unreadable_.emplace(name);
        report(name, stepFailure("cannot read", "open", openError).append(kKeptUnread));
        notify(event);
        return event.text;
    }

    // One byte past the limit tells an oversized file from one exactly at it.
    std::string content;
    const Errno readError = files_.readAll(handle, maxBytes + 1, content);
    // The content is already in memory, so a failing close loses nothing; it is still a sign
    // of a failing device worth its line.
    const Errno closeError = files_.close(handle);
    if (readError == 0 && closeError != 0) report(name, "read, but closing it failed: " + errnoText(closeError));
    if (readError != 0) {
        unreadable_.emplace(name);
        report(name, stepFailure("cannot read", "read", readError).append(kKeptUnread));
        notify(event);
        return event.text;
    }
    if (content.size() > maxBytes) {
        report(name, "ignored: larger than " + std::to_string(maxBytes) + " bytes, so not a value");
        notify(event);
        return event.text;
    }

    event.text = std::move(content);
    event.ok = true;
    notify(event);
    return event.text;
}

WriteFailure ValueFiles::write(std::string_view name, std::string_view text) { return write(name, text, kMaxValueFileBytes); }

WriteFailure ValueFiles::write(std::string_view name, std::string_view text, std::size_t maxBytes) {
    ValueFileEvent event{ValueFileEventKind::Write, std::string(name), std::string(text), false,
                         false};
    WriteFailure failure = WriteFailure::Unreadable;  // skipped: the failed read has said so in its line
    if (!isValidValueFileName(name)) {
        report(name, "refused to write: not a plain file name");
        failure = WriteFailure::Other;
    } else if (unreadable_.find(name) == unreadable_.end()) {
        failure = store(name, text, maxBytes);
        event.ok = failure == WriteFailure::None;
    }
    notify(event);
    return failure;
}

Errno ValueFiles::createTemporary(std::string_view name, std::string& tempName, FileHandle& handle) {
    Errno error = 0;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        tempName = kTempPrefix;
        tempName += name;
        tempName += kTagSeparator;
        tempName += std::to_string(::getpid());
        tempName += kTagJoin;
        tempName += std::to_string(++writesStarted_);
        tempName += kTempSuffix;
        error = files_.openForWrite(pathOf(tempName), handle);
        if (error != EEXIST) return error;
    }
    return error;
}

WriteFailure ValueFiles::store(std::string_view name, std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes) {
        // It could never be read back as a value, so keep the old one instead.
        report(name, "cannot write: " + std::to_string(text.size()) + " bytes is more than a value may hold");
        return WriteFailure::Other;
    }

    const std::string target = pathOf(name);
    // rename() would replace a file we may not write, so honour its permissions first.
    if (const Errno error = files_.checkWritable(target); error != 0 && error != ENOENT) {
        report(name, stepFailure("cannot write", "access", error));
        return writeFailureOf(error);
    }

    std::string_view failedStep;
    std::string tempName;
    FileHandle handle{};
    Errno error = createTemporary(name, tempName, handle);
    const std::string temp = pathOf(tempName);
    const bool created = error == 0;
    if (!created) {
        failedStep = "open";
    } else {
        if ((error = files_.write(handle, text)) != 0) {
            failedStep = "write";
        } else if ((error = files_.sync(handle)) != 0) {
            failedStep = "fsync";
        }
        // Always close; a close error counts too, as it may be a delayed write error.
        const Errno closeError = files_.close(handle);
        if (error == 0 && closeError != 0) {
            error = closeError;
            failedStep = "close";
        }
        if (error == 0 && (error = files_.rename(temp, target)) != 0) failedStep = "rename";
    }

    if (error != 0) {
        std::string message = stepFailure("cannot write", failedStep, error);
        // Only a file this write made is ours to remove, and only that one can be left behind.
        if (created) {
            if (const Errno removeError = files_.remove(temp); removeError != 0 && removeError != ENOENT)
                message += "; temporary file " + printable(tempName) + " left behind";
        }
        report(name, message);
        return writeFailureOf(error);
    }

    // The new content is in place and will be read back; only its survival of a power cut is
    // in doubt, which is worth a line but not worth calling the write failed.
    if (const Errno syncError = files_.syncDirectory(directory_); syncError != 0)
        report(name, stepFailure("written, but not made durable", "directory fsync", syncError));
    return WriteFailure::None;
}

}  // namespace gemwood::storage

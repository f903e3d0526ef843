#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_layer.hpp"

namespace gemwood::storage::fakes {

// The operations of a FileLayer, for choosing which one fails and for checking their order.
enum class FileOp {
    OpenForRead, ReadAll, OpenForWrite, Write, Sync, Close, Rename, RenameNoReplace, Remove, SyncDirectory,
    CheckWritable
};

// A PosixFileLayer that records every call and makes chosen calls fail with a chosen errno.
// A failing call does nothing, except that a failing write first writes half its data (a disk
// filling up mid-write) and a failing close still closes (the handle is gone either way).
class FaultyFileLayer final : public FileLayer {
public:
    // The `occurrence`-th call of `op` from now on (1 = the next one) fails with `error`.
    void failOn(FileOp op, Errno error, std::size_t occurrence = 1) {
        std::size_t seen = 0;
        for (const FileOp call : calls_) seen += call == op ? 1 : 0;
        faults_.push_back({op, error, seen + occurrence});
    }

    // The `call`-th call of any operation, counted from the layer's creation (1 = the first
    // call), fails with `error`.
    void failCall(std::size_t call, Errno error) { faults_.push_back({std::nullopt, error, call}); }

    // Every call so far, in order.
    [[nodiscard]] const std::vector<FileOp>& calls() const { return calls_; }

    // True when `op` was called at least once.
    [[nodiscard]] bool called(FileOp op) const {
        for (const FileOp call : calls_)
            if (call == op) return true;
        return false;
    }

    Errno openForRead(const std::string& path, FileHandle& out) override {
        if (const Errno e = enter(FileOp::OpenForRead)) return e;
        return real_.openForRead(path, out);
    }
    Errno readAll(FileHandle file, std::size_t maxBytes, std::string& out) override {
        if (const Errno e = enter(FileOp::ReadAll)) return e;
        return real_.readAll(file, maxBytes, out);
    }
    Errno openForWrite(const std::string& path, FileHandle& out) override {
        if (const Errno e = enter(FileOp::OpenForWrite)) return e;
        return real_.openForWrite(path, out);
    }
    Errno write(FileHandle file, std::string_view data) override {
        if (const Errno e = enter(FileOp::Write)) {
            static_cast<void>(real_.write(file, data.substr(0, data.size() / 2)));
            return e;
        }
        return real_.write(file, data);
    }
    Errno sync(FileHandle file) override {
        if (const Errno e = enter(FileOp::Sync)) return e;
        return real_.sync(file);
    }
    Errno close(FileHandle file) override {
        const Errno e = enter(FileOp::Close);
        const Errno closed = real_.close(file);
        return e != 0 ? e : closed;
    }
    Errno rename(const std::string& from, const std::string& to) override {
        if (const Errno e = enter(FileOp::Rename)) return e;
        return real_.rename(from, to);
    }
    Errno renameNoReplace(const std::string& from, const std::string& to) override {
        if (const Errno e = enter(FileOp::RenameNoReplace)) return e;
        return real_.renameNoReplace(from, to);
    }
    Errno remove(const std::string& path) override {
        if (const Errno e = enter(FileOp::Remove)) return e;
        return real_.remove(path);
    }
    Errno syncDirectory(const std::string& path) override {
        if (const Errno e = enter(FileOp::SyncDirectory)) return e;
        return real_.syncDirectory(path);
    }
    Errno checkWritable(const std::string& path) override {
        if (const Errno e = enter(FileOp::CheckWritable)) return e;
        return real_.checkWritable(path);
    }

private:
    struct Fault {
        std::optional<FileOp> op;  // none: any operation
        Errno error;
        std::size_t atCall;  // counted over calls of `op` (of any operation) since the layer was made
    };

    // Records the call and returns the errno it must fail with, or 0.
    Errno enter(FileOp op) {
        calls_.push_back(op);
        std::size_t count = 0;
        for (const FileOp call : calls_) count += call == op ? 1 : 0;
        for (const Fault& fault : faults_) {
            if (fault.op == op && fault.atCall == count) return fault.error;
            if (!fault.op && fault.atCall == calls_.size()) return fault.error;
        }
        return 0;
    }

    PosixFileLayer real_;
    std::vector<FileOp> calls_;
    std::vector<Fault> faults_;
};

}  // namespace gemwood::storage::fakes


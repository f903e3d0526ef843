#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_layer.hpp"

namespace gemwood::fuzz {

// A FileLayer over a map of path to content, so that a fuzz run touches no disk. Writes land
// in the map as they are made (a cut write leaves a cut file, as on a disk), and a plan can make
// any call fail: entry i is the errno of the (i+1)-th call, 0 for success.
class MemoryFileLayer final : public storage::FileLayer {
public:
    // Path to content; tests fill it before and inspect it after.
    std::map<std::string, std::string> files;
    // Errno per call, in call order; calls past its end succeed.
    std::vector<storage::Errno> plan;

    // Number of calls made so far.
    [[nodiscard]] std::size_t calls() const { return calls_; }
    // True when a planned failure was returned.
    [[nodiscard]] bool failed() const { return failed_; }

    storage::Errno openForRead(const std::string& path, storage::FileHandle& out) override {
        if (const storage::Errno e = enter()) return e;
        const auto it = files.find(path);
        if (it == files.end()) return ENOENT;
        out = open(Handle{path, it->second, 0, false});
        return 0;
    }
    storage::Errno readAll(storage::FileHandle file, std::size_t maxBytes, std::string& out) override {
        if (const storage::Errno e = enter()) return e;
        Handle* h = find(file);
        if (h == nullptr || h->writable) return EBADF;
        out = h->snapshot.substr(h->position, maxBytes);
        h->position += out.size();
        return 0;
    }
    storage::Errno openForWrite(const std::string& path, storage::FileHandle& out) override {
        if (const storage::Errno e = enter()) return e;
        if (!files.emplace(path, std::string()).second) return EEXIST;
        out = open(Handle{path, {}, 0, true});
        return 0;
    }
    storage::Errno write(storage::FileHandle file, std::string_view data) override {
        const storage::Errno e = enter();
        Handle* h = find(file);
        if (h == nullptr || !h->writable) return EBADF;
        // A failing write has put half of its data down, like a disk that filled up.
        files[h->path] += e != 0 ? data.substr(0, data.size() / 2) : data;
        return e;
    }
    storage::Errno sync(storage::FileHandle file) override {
        if (const storage::Errno e = enter()) return e;
        return find(file) != nullptr ? 0 : EBADF;
    }
    storage::Errno close(storage::FileHandle file) override {
        const storage::Errno e = enter();
        const auto it = handles_.find(static_cast<int>(file));
        if (it == handles_.end()) return EBADF;
        handles_.erase(it);  // released even when the close reports an error
        return e;
    }
    storage::Errno rename(const std::string& from, const std::string& to) override {
        if (const storage::Errno e = enter()) return e;
        const auto it = files.find(from);
        if (it == files.end()) return ENOENT;
        std::string content = std::move(it->second);
        files.erase(it);
        files[to] = std::move(content);
        return 0;
    }
    storage::Errno renameNoReplace(const std::string& from, const std::string& to) override {
        if (files.count(to) == 0) return rename(from, to);
        if (const storage::Errno e = enter()) return e;
        return EEXIST;
    }
    storage::Errno remove(const std::string& path) override {
        if (const storage::Errno e = enter()) return e;
        return files.erase(path) == 1 ? 0 : ENOENT;
    }
    storage::Errno syncDirectory(const std::string&) override { return enter(); }
    storage::Errno checkWritable(const std::string& path) override {
        if (const storage::Errno e = enter()) return e;
        return files.count(path) == 1 ? 0 : ENOENT;
    }

private:
    struct Handle {
        std::string path;
        std::string snapshot;  // reads see the content as it was at open
        std::size_t position;
        bool writable;
    };

    storage::Errno enter() {
        const std::size_t call = calls_++;
        const storage::Errno e = call < plan.size() ? plan[call] : 0;
        failed_ = failed_ || e != 0;
        return e;
    }
    storage::FileHandle open(Handle handle) {
        const int id = nextHandle_++;
        handles_.emplace(id, std::move(handle));
        return storage::FileHandle{id};
    }
    Handle* find(storage::FileHandle file) {
        const auto it = handles_.find(static_cast<int>(file));
        return it == handles_.end() ? nullptr : &it->second;
    }

    std::map<int, Handle> handles_;
    int nextHandle_ = 3;
    std::size_t calls_ = 0;
    bool failed_ = false;
};

}  // namespace gemwood::fuzz

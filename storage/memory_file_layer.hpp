#pragma once

#include <map>
#include <string>
#include <string_view>

#include "storage/file_layer.hpp"

namespace gemwood::storage {

// A FileLayer over memory, for a session with no usable data folder: its values last until the
// process ends and nothing reaches a disk. Paths are plain keys; no operation fails.
class MemoryFileLayer final : public FileLayer {
public:
    // Puts a file in place, as a recording's value files are before a replay starts.
    void put(const std::string& path, std::string_view content);

    // See FileLayer.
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

private:
    struct Open {
        std::string path;
        std::size_t position = 0;
    };
    std::map<std::string, std::string, std::less<>> files_;
    std::map<int, Open> open_;
    int nextHandle_ = 1;
};

}  // namespace gemwood::storage

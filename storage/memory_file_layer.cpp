/*
 * Keeps files as strings in a map keyed by path, and open handles in a second map from a number to
 * a path and read position. Opening adds a handle entry, reads and writes go through it to the
 * content by path, and closing erases it. Written bytes land in the file map at once, so sync only
 * checks the handle.
 */
#include "storage/memory_file_layer.hpp"

#include <algorithm>
#include <cerrno>

namespace gemwood::storage {

void MemoryFileLayer::put(const std::string& path, std::string_view content) { files_[path] = content; }

Errno MemoryFileLayer::openForRead(const std::string& path, FileHandle& out) {
    if (files_.find(path) == files_.end()) return ENOENT;
    open_[nextHandle_] = Open{path, 0};
    out = FileHandle{nextHandle_++};
    return 0;
}

Errno MemoryFileLayer::readAll(FileHandle file, std::size_t maxBytes, std::string& out) {
    const auto handle = open_.find(static_cast<int>(file));
    if (handle == open_.end()) return EBADF;
    const std::string& content = files_[handle->second.path];
    // substr throws when the start lies past the end, hence the cap. With 10 bytes, position 8 and
    // maxBytes 5, this gives the last 2, and the next read gives an empty string.
    out = content.substr(std::min(handle->second.position, content.size()), maxBytes);
    handle->second.position += out.size();
    return 0;
}

Errno MemoryFileLayer::openForWrite(const std::string& path, FileHandle& out) {
    // emplace leaves an existing entry untouched and reports false, so one call both detects a
    // taken path and creates the empty file.
    if (!files_.emplace(path, std::string()).second) return EEXIST;
    open_[nextHandle_] = Open{path, 0};
    out = FileHandle{nextHandle_++};
    return 0;
}

Errno MemoryFileLayer::write(FileHandle file, std::string_view data) {
    const auto handle = open_.find(static_cast<int>(file));
    if (handle == open_.end()) return EBADF;
    files_[handle->second.path] += data;
    return 0;
}

Errno MemoryFileLayer::sync(FileHandle file) { return open_.count(static_cast<int>(file)) == 1 ? 0 : EBADF; }

Errno MemoryFileLayer::close(FileHandle file) { return open_.erase(static_cast<int>(file)) == 1 ? 0 : EBADF; }

Errno MemoryFileLayer::rename(const std::string& from, const std::string& to) {
    const auto it = files_.find(from);
    if (it == files_.end()) return ENOENT;
    // Taking the content out and erasing before assigning lets a path be renamed to itself without
    // losing its content.
    std::string content = std::move(it->second);
    files_.erase(it);
    files_[to] = std::move(content);
    return 0;
}

Errno MemoryFileLayer::renameNoReplace(const std::string& from, const std::string& to) {
    if (files_.count(from) == 0) return ENOENT;
    return files_.count(to) == 1 ? EEXIST : rename(from, to);
}

Errno MemoryFileLayer::remove(const std::string& path) { return files_.erase(path) == 1 ? 0 : ENOENT; }

Errno MemoryFileLayer::syncDirectory(const std::string&) { return 0; }

Errno MemoryFileLayer::checkWritable(const std::string& path) { return files_.count(path) == 1 ? 0 : ENOENT; }

}  // namespace gemwood::storage

#pragma once

#include <string>

#include "storage/file_layer.hpp"

namespace gemwood::storage {

// An advisory lock on a data folder (the folder itself, so no file is added to it), held for as
// long as this object lives; the kernel releases it when the process dies. Move-only.
class FolderLock {
public:
    enum class State { Held, Busy, Failed };

    // Tries to take the lock on `directory` at once, never waiting for it.
    explicit FolderLock(const std::string& directory);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Held: this process owns the folder; Busy: another process holds it; Failed: the folder
    // could not be opened or locked (see error()), as on some network file systems.
    [[nodiscard]] State state() const { return state_; }
    // The reason for Failed, 0 otherwise.
    [[nodiscard]] Errno error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
    Errno error_ = 0;
};

}  // namespace gemwood::storage

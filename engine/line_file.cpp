/*
 * Splits text at its '\n's, from a file read through a fixed buffer or from a view already in
 * memory. In readLines, a line that lies whole inside a chunk goes out as a view into it; only one
 * cut by a chunk's end is copied and joined. Those views hold only during the call, since the
 * buffers behind them are reused.
 */
#include "engine/line_file.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Closes the descriptor however the reading ends (a line's handler may throw).
struct Descriptor {
    int fd = -1;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

LinesRead readLines(const std::string& file, std::size_t maxBytes, const std::function<void(std::string_view)>& line) {
    LinesRead result;
    int fd = -1;
    do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    const Descriptor closer(fd);
    struct stat info {};
    // A directory opens for reading without an error, so it is told apart here and reported like a
    // failed open.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        result.error = EISDIR;
        return result;
    }
    std::array<char, kChunkBytes> chunk;
    std::string pending;  // the start of a line whose end has not come yet
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            return result;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        // Checked before the chunk is split, so none of its lines go out; exactly `maxBytes` still
        // passes.
        if (total > maxBytes) {
            result.tooLarge = true;
            return result;
        }
        std::string_view data(chunk.data(), static_cast<std::size_t>(got));
        for (std::size_t end = data.find('\n'); end != std::string_view::npos; end = data.find('\n')) {
            if (pending.empty()) {
                line(data.substr(0, end));
            } else {
                // Chunks "ab" and "c\nd" give "abc" here and then leave "d" pending.
                pending.append(data.substr(0, end));
                line(pending);
                pending.clear();
            }
            data.remove_prefix(end + 1);
        }
        pending.append(data);
    }
    // For "a\n" this is the empty line after the last '\n'.
    line(pending);
    return result;
}

void forEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        line(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    line(text);
}

}  // namespace engine

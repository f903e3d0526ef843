#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// What came of reading a text file a line at a time.
struct LinesRead {
    int error = 0;          // the errno of a failed open or read; 0 when it was read to its end
    bool tooLarge = false;  // it holds more than the bytes allowed, which were all that was read
};

// Reads `file` (a pipe too) a chunk at a time and hands `line` each line without its '\n',
// the last one even when it is empty, as a text split at its line ends gives them; the text
// is never held whole. As soon as the file proves larger than `maxBytes` it stops, with what
// it has not handed on yet left unhanded. What `line` throws passes through.
LinesRead readLines(const std::string& file, std::size_t maxBytes, const std::function<void(std::string_view)>& line);

// Hands `line` each line of `text` without its '\n', as readLines gives a file's.
void forEachLine(std::string_view text, const std::function<void(std::string_view)>& line);

}  // namespace engine

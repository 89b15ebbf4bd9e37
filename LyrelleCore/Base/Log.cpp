#include "Base/Log.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace lyrelle::Log {

void info(std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(category.size() + message.size() + 4);
    line.append("[").append(category).append("] ").append(message).append("\n");
    // One write normally carries the whole line; only an interrupted or partial write (a full pipe)
    // needs another, and a failing standard error is not worth reporting anywhere.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace lyrelle::Log

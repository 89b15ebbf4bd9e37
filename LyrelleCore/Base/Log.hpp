#pragma once

#include <string_view>

// Diagnostic lines on standard error, for failures that have no message for the user.
// Thread-safe: each line goes out in one write(2), so lines from different threads do not mix.
namespace lyrelle::Log {

// Writes "[category] message\n"; no time stamp, no level, no buffering.
void info(std::string_view category, std::string_view message);

} // namespace lyrelle::Log

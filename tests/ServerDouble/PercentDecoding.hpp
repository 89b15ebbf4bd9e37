#pragma once

#include <string>
#include <string_view>

namespace lyrelle::test {

// A path segment or query value with its %XX escapes decoded; a "%" not followed by two hex digits
// stays as it is.
std::string percentDecoded(std::string_view text);

} // namespace lyrelle::test

/*
 * Looks up recorded headers by name without regard to case, scanning the list in its stored order.
 */
#include "ServerDouble/RecordedRequest.hpp"

#include <algorithm>
#include <cctype>

namespace lyrelle::test {
namespace {

// Taking the characters as unsigned char matters: std::tolower is undefined for negative values
// other than EOF, which a plain char may hold.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(headers, [&](const auto& entry) { return sameName(entry.first, name); }));
}

} // namespace lyrelle::test

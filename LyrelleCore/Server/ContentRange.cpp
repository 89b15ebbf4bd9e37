/*
 * Parses a Content-Range value by cutting it at the unit, the first dash and the first slash, then
 * checking the pieces as plain numbers. A failed step gives none, never a partly filled range.
 */
#include "Server/ContentRange.hpp"

#include "Base/AsciiCase.hpp"

#include <charconv>

namespace lyrelle {
namespace {

// Plain decimal digits only: from_chars alone would take a leading "-".
std::optional<std::int64_t> digits(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits sets error, and trailing text stops end early, so "12x" is
    // refused.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<ContentRange> ContentRange::parse(std::string_view value) {
    // The unit's name is case-insensitive.
    constexpr std::string_view unit = "bytes ";
    if (asciiLowercased(value.substr(0, unit.size())) != unit) {
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = digits(value.substr(0, dash));
    const auto last = digits(value.substr(dash + 1, slash - dash - 1));
    const std::string_view totalText = value.substr(slash + 1);
    const auto total = totalText == "*" ? std::nullopt : digits(totalText);
    if (!first || !last || *last < *first || (totalText != "*" && (!total || *last >= *total))) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, total};
}

} // namespace lyrelle

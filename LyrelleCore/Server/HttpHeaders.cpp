/*
 * Stores header fields in a vector in message order and finds them by a linear scan that ignores
 * ASCII case. Adding appends without looking for duplicates, while setting leaves a single field
 * of that name.
 */
#include "Server/HttpHeaders.hpp"

#include <algorithm>

namespace lyrelle {
namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

void HttpHeaders::set(std::string_view name, std::string value) {
    const auto first =
        std::ranges::find_if(fields_, [&](const Field& f) { return sameHeaderName(f.first, name); });
    // Kept as an index because remove invalidates iterators; nothing before the first match is
    // erased, so it stays right. Setting B in A, B, C, B gives index 1, leaves A, C and inserts B
    // between them. An absent name gives the size, so the field goes last.
    const auto index = first - fields_.begin();
    remove(name);
    fields_.emplace(fields_.begin() + index, std::string(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return sameHeaderName(f.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    const auto found =
        std::ranges::find_if(fields_, [&](const Field& f) { return sameHeaderName(f.first, name); });
    if (found == fields_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> result;
    for (const auto& [key, value] : fields_) {
        if (sameHeaderName(key, name)) {
            result.push_back(value);
        }
    }
    return result;
}

} // namespace lyrelle

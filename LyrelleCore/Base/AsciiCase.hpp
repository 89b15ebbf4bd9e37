#pragma once

#include <string>
#include <string_view>

namespace lyrelle {

// Lower-cases A-Z only. For matching against ASCII words ("flac", "dsd", "aif") this agrees with
// full Unicode lower-casing: no other character lower-cases to an ASCII letter except the Kelvin
// sign (to "k", which none of those words holds) and U+0130 (to "i" plus a combining dot, which
// never matches).
inline std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

} // namespace lyrelle

#include "Server/EntityTag.hpp"

#include <algorithm>

namespace lyrelle {

std::optional<std::string> assetEntityTag(std::string_view assetID) {
    // Visible ASCII but the quote, and bytes beyond ASCII.
    const bool fits = !assetID.empty() && std::ranges::all_of(assetID, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x21 || (byte >= 0x23 && byte != 0x7f);
    });
    if (!fits) {
        return std::nullopt;
    }
    return "\"" + std::string(assetID) + "\"";
}

} // namespace lyrelle

/*
 * Percent-escapes the bytes of an id that are not plain.
 */
#include "Base/FileSafeId.hpp"

namespace lyrelle {

std::string fileSafeId(std::string_view id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(id.size());
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up give hex indexes of 0 to 15.
        const auto byte = static_cast<unsigned char>(id[i]);
        // '%' is not plain, which keeps results distinct: "a/b" becomes "a%2Fb", while "a%2Fb"
        // becomes "a%252Fb".
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' ||
                           (byte == '.' && i > 0);
        if (plain) {
            safe += static_cast<char>(byte);
        } else {
            safe += '%';
            safe += hex[byte >> 4];
            safe += hex[byte & 0x0f];
        }
    }
    return safe;
}

} // namespace lyrelle

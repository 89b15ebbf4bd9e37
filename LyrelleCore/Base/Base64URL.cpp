/*
 * Encodes bytes as URL-alphabet Base64 and decodes them again, with one alphabet string driving
 * both directions. Encoding cuts groups of three bytes into four 6-bit indexes. Decoding looks
 * each character up in a table built from that alphabet at compile time and regroups the bits into
 * bytes.
 */
#include "Base/Base64URL.hpp"

#include <array>

namespace lyrelle {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int, 256> sextets = [] {
    std::array<int, 256> table{};
    // Zero is the valid value of 'A', so -1 marks the bytes outside the alphabet.
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}();

} // namespace

std::string base64URLEncode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to the exact length: 1 byte gives 2 characters, 2 give 3, 3 give 4.
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        if (rest == 2) {
            text += alphabet[(group >> 6) & 63];
        }
    }
    return text;
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
    // Padding is removed only from a multiple of four, so "TQ==" becomes "TQ", while "TQ=" keeps
    // its '=' and fails the table lookup.
    if (text.size() % 4 == 0 && !text.empty()) {
        const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        text.remove_suffix(padding);
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        const int sextet = sextets[static_cast<unsigned char>(c)];
        if (sextet < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        bits += 6;
        // For "TQ" the values 19 and 16 make the 12-bit group 1232; its top 8 bits give 77 ('M')
        // and 4 bits stay behind.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(group >> bits));
            group &= (1u << bits) - 1;
        }
    }
    return bytes;
}

} // namespace lyrelle

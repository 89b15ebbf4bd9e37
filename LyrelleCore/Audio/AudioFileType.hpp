/*
 * Packs four-character container names into 32-bit integers at compile time, so that a file-type
 * hint can be compared, stored or switched on like a plain number.
 */
#pragma once

#include <cstdint>

namespace lyrelle {

// A file-type hint: a four-character code naming the container ('flac', 'MPG3', ...), 0 for none.
using AudioFileTypeID = std::uint32_t;

// The first character lands in the highest byte: "flac" gives 0x666C6163. The array bound of 5
// admits just four characters and the terminator.
constexpr AudioFileTypeID fourCharCode(const char (&code)[5]) {
    // The cast through an unsigned byte keeps a negative char from setting the higher bits.
    return AudioFileTypeID(std::uint8_t(code[0])) << 24 | AudioFileTypeID(std::uint8_t(code[1])) << 16 |
           AudioFileTypeID(std::uint8_t(code[2])) << 8 | AudioFileTypeID(std::uint8_t(code[3]));
}

namespace audioFileType {
inline constexpr AudioFileTypeID none = 0;
inline constexpr AudioFileTypeID flac = fourCharCode("flac");
inline constexpr AudioFileTypeID mp3 = fourCharCode("MPG3");
inline constexpr AudioFileTypeID wave = fourCharCode("WAVE");
inline constexpr AudioFileTypeID aiff = fourCharCode("AIFF");
inline constexpr AudioFileTypeID aifc = fourCharCode("AIFC");
inline constexpr AudioFileTypeID m4a = fourCharCode("m4af");
inline constexpr AudioFileTypeID adts = fourCharCode("adts");
inline constexpr AudioFileTypeID caf = fourCharCode("caff");
inline constexpr AudioFileTypeID ogg = fourCharCode("OggS");
// The trailing space fills the fourth character.
inline constexpr AudioFileTypeID dsf = fourCharCode("DSF ");
inline constexpr AudioFileTypeID dff = fourCharCode("DFF ");
} // namespace audioFileType

} // namespace lyrelle

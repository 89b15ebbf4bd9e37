/*
 * Checks the URL-safe Base64 encoder and decoder against fixed byte and text pairs, then against
 * text the decoder must refuse.
 */
#include "Base/Base64URL.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrelle {
namespace {

TEST(Base64URLTest, RoundTripsWithoutPaddingAndAcceptsPaddedText) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""},
        {{0xFB}, "-w"},
        {{0xFB, 0xFF}, "-_8"},
        {{0x00, 0x01, 0x02}, "AAEC"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFB, 0xFF}, "AAECAwQF-_8"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64URLEncode(bytes), text);
        EXPECT_EQ(base64URLDecode(text), bytes) << text;
        std::string padded = text;
        // The outer remainder turns 4 into 0: "-w" gets two signs, "-_8" one and "AAEC" none.
        padded.append((4 - text.size() % 4) % 4, '=');
        EXPECT_EQ(base64URLDecode(padded), bytes) << padded;
    }
}

TEST(Base64URLTest, RefusesTextOutsideTheAlphabetOrOfImpossibleLength) {
    // "AAECA" fails by length: a lone fifth character carries six bits, too few for a byte.
    for (const std::string_view text :
         {"AA+A", "AA/A", "AA*A", "AA A", "AAECA", "A=AA", "AA=A", "====", "AAE\n"}) {
        EXPECT_FALSE(base64URLDecode(text)) << text;
    }
}

} // namespace
} // namespace lyrelle

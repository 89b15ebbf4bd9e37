#include "Library/TextNorm.hpp"

#include <gtest/gtest.h>
#include <string>

namespace lyrelle {
namespace {

TEST(TextNorm, FoldsCaseDiacriticsAndWidthThenTrims) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"  Éléonore\n", "eleonore"},
        {"ELEONORE", "eleonore"},
        {"E\u0301le\u0301onore", "eleonore"}, // decomposed accents
        {"\uFF21\uFF22\uFF23", "abc"},        // full-width Latin
        {"a  b", "a  b"},                     // inner spaces stay
        {"Straße", "strasse"},
        {"İstanbul", "istanbul"},
        {"Ærøskøbing", "ærøskøbing"}, // letters without a decomposition keep their shape
        {"\u30AC", "\u30AB"},         // ガ loses its voiced sound mark like any diacritic
        {"\uFF76\uFF9E", "\u30AB"},   // half-width ｶﾞ: the same kana, the same mark dropped
        {"\u3000東京事変\u3000", "東京事変"},
        {"\u13A0\uAB70", "\uAB70\uAB70"}, // Cherokee folds to capitals; the result is still lower case
        {"\t\u00A0Ça va\u2028", "ca va"},
        {" \n ", ""},
        {"", ""},
        {"\xFF"
         "abc",
         "\uFFFD"
         "abc"}, // ill-formed UTF-8
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TextNorm::norm(row.text), row.expected) << row.text;
    }
}

// Texts of ASCII only take a shorter road; an accent after each ASCII character forces the long
// one, and both must treat the ASCII character alike (case, white space, controls).
TEST(TextNorm, AsciiTextsFoldAsTheGeneralPathDoes) {
    for (int c = 0; c < 0x80; ++c) {
        const std::string ascii = std::string(1, static_cast<char>(c)) + "e";
        const std::string accented = std::string(1, static_cast<char>(c)) + "é";
        EXPECT_EQ(TextNorm::norm(ascii), TextNorm::norm(accented)) << "character " << c;
        EXPECT_EQ(TextNorm::norm("e" + std::string(1, static_cast<char>(c))),
                  TextNorm::norm("é" + std::string(1, static_cast<char>(c))))
            << "character " << c;
    }
}

} // namespace
} // namespace lyrelle

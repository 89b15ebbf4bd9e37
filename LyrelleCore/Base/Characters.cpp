/*
 * Trims text and splits it into grapheme clusters, working on ICU's UTF-16 strings. The UTF-8
 * entry points convert on the way in and out and leave the work to the UnicodeString versions.
 */
#include "Base/Characters.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

namespace lyrelle {
namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

bool isBlank(UChar32 c, Blanks blanks) {
    if (blanks == Blanks::spacesAndTabs) {
        return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
    }
    return u_isUWhiteSpace(c);
}

} // namespace

icu::UnicodeString trimmed(const icu::UnicodeString& text, Blanks blanks) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isBlank(text.char32At(start), blanks)) {
        // Positions count UTF-16 units, so the step is 2 for a code point stored as a surrogate
        // pair and 1 otherwise.
        start += U16_LENGTH(text.char32At(start));
    }
    // The bound on start keeps text made only of blanks from being trimmed twice; it ends as an
    // empty string. At a trailing surrogate, char32At returns the whole pair.
    while (end > start && isBlank(text.char32At(end - 1), blanks)) {
        end -= U16_LENGTH(text.char32At(end - 1));
    }
    return icu::UnicodeString(text, start, end - start);
}

std::string trimmed(std::string_view text, Blanks blanks) {
    return toUTF8(trimmed(fromUTF8(text), blanks));
}

std::vector<icu::UnicodeString> characters(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // On failure the iterator may not be used, so the status is checked before setText.
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU character breaks unavailable: ") + u_errorName(status));
    }
    breaks->setText(text);
    std::vector<icu::UnicodeString> result;
    int32_t start = breaks->first();
    // Each cluster lies between two neighbouring boundaries. Empty text yields DONE at once and so
    // an empty list.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        result.emplace_back(text, start, end - start);
    }
    return result;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    const auto parts = characters(fromUTF8(text));
    icu::UnicodeString kept;
    // The bound counts clusters, not bytes, so a cut never separates a letter from its combining
    // mark.
    for (std::size_t i = 0; i < std::min(count, parts.size()); ++i) {
        kept.append(parts[i]);
    }
    return toUTF8(kept);
}

} // namespace lyrelle

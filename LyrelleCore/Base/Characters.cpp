#include "Base/Characters.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unicode/brkiter.h>

namespace lyrelle {

std::vector<icu::UnicodeString> characters(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU character breaks unavailable: ") + u_errorName(status));
    }
    breaks->setText(text);
    std::vector<icu::UnicodeString> result;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        result.emplace_back(text, start, end - start);
    }
    return result;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    const auto parts = characters(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    icu::UnicodeString kept;
    for (std::size_t i = 0; i < std::min(count, parts.size()); ++i) {
        kept.append(parts[i]);
    }
    std::string utf8;
    kept.toUTF8String(utf8);
    return utf8;
}

} // namespace lyrelle

#include "Library/TextNorm.hpp"

#include "Base/Characters.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace lyrelle::TextNorm {
namespace {

struct Normalizers {
    const icu::Normalizer2* nfd;
    const icu::Normalizer2* nfc;
    const icu::Normalizer2* nfkd;
};

const Normalizers& normalizers() {
    static const Normalizers instances = [] {
        UErrorCode status = U_ZERO_ERROR;
        Normalizers result{icu::Normalizer2::getNFDInstance(status), icu::Normalizer2::getNFCInstance(status),
                           icu::Normalizer2::getNFKDInstance(status)};
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("ICU normalisation data missing: ") + u_errorName(status));
        }
        return result;
    }();
    return instances;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Pure ASCII needs no Unicode machinery: folding reduces to A-Z -> a-z, and the only white space
// is tab, line feed, vertical tab, form feed, carriage return and space.
std::string normAscii(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isAsciiWhiteSpace);
    const auto last =
        std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isAsciiWhiteSpace).base();
    std::string result(first, last);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

bool isWidthVariant(UChar32 c) {
    if (c < 0x3000) { // the first one is the ideographic space; most text never reaches it
        return false;
    }
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

// Writes the folded text into a buffer sized once: every width variant is one UTF-16 unit whose
// compatibility decomposition takes at most two.
class FoldedWriter {
public:
    explicit FoldedWriter(int32_t inputLength) : out_(text_.getBuffer(2 * inputLength + 1)) {
        if (!out_) {
            throw std::bad_alloc();
        }
    }

    // Keeps `c` unless it is a nonspacing mark (the diacritics of the decomposed text), noting
    // whether anything kept still changes when lower-cased.
    void keep(UChar32 c) {
        if (u_charType(c) == U_NON_SPACING_MARK) {
            return;
        }
        needsLowercasing_ = needsLowercasing_ || u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED);
        U16_APPEND_UNSAFE(out_, length_, c);
    }

    bool needsLowercasing() const { return needsLowercasing_; }

    icu::UnicodeString take() {
        text_.releaseBuffer(length_);
        return std::move(text_);
    }

private:
    icu::UnicodeString text_;
    char16_t* out_;
    int32_t length_ = 0;
    bool needsLowercasing_ = false;
};

} // namespace

std::string norm(std::string_view text) {
    if (isAscii(text)) {
        return normAscii(text);
    }
    const Normalizers& n = normalizers();
    UErrorCode status = U_ZERO_ERROR;

    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Most text is already decomposed (CJK, kana, unaccented Latin): skip the copy then.
    const bool isDecomposed = n.nfd->spanQuickCheckYes(folded, status) == folded.length();
    const icu::UnicodeString decomposed = isDecomposed ? folded : n.nfd->normalize(folded, status);

    // Width variants (full-width Latin, half-width kana) become their compatibility decomposition;
    // its marks (a half-width voiced sound mark, say) are then dropped like any other diacritic.
    FoldedWriter writer(decomposed.length());
    const char16_t* input = decomposed.getBuffer();
    icu::UnicodeString variant;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c;
        U16_NEXT(input, i, decomposed.length(), c);
        if (isWidthVariant(c) && n.nfkd->getDecomposition(c, variant)) {
            for (int32_t j = 0; j < variant.length();) {
                const UChar32 v = variant.char32At(j);
                j += U16_LENGTH(v);
                writer.keep(v);
            }
        } else {
            writer.keep(c);
        }
    }
    const bool needsLowercasing = writer.needsLowercasing();
    const icu::UnicodeString stripped = writer.take();

    const bool isComposed = n.nfc->spanQuickCheckYes(stripped, status) == stripped.length();
    icu::UnicodeString result = isComposed ? stripped : n.nfc->normalize(stripped, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU normalisation failed: ") + u_errorName(status));
    }
    // Case folding leaves a few scripts in upper case (Cherokee folds to its capitals).
    if (needsLowercasing) {
        result.toLower(icu::Locale::getRoot());
    }

    std::string utf8;
    trimmed(result, Blanks::whiteSpaceAndLineBreaks).toUTF8String(utf8);
    return utf8;
}

} // namespace lyrelle::TextNorm

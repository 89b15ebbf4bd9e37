#include "Library/PathGuard.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <sys/stat.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace lyrelle::PathGuard {
namespace fs = std::filesystem;
namespace {

// Bounds the chain of dangling links followed, as the kernel bounds link chains (ELOOP).
constexpr int maxLinkHops = 40;

fs::path standardised(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
    fs::path normal = (error ? path : absolute).lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last component.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

// lstat, not stat: a dangling link is an entry to resolve, not a name still free to create.
bool entryExists(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<fs::path> realPath(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        return std::nullopt;
    }
    return fs::path(real.get());
}

fs::path resolved(const fs::path& path, int hopsLeft) {
    fs::path head = standardised(path);
    std::vector<fs::path> tail; // last component first
    while (std::distance(head.begin(), head.end()) >= 2 && !entryExists(head)) {
        tail.push_back(head.filename());
        head = head.parent_path();
    }
    if (auto real = realPath(head)) {
        head = std::move(*real);
    } else if (std::error_code error; hopsLeft > 0 && fs::is_symlink(fs::symlink_status(head, error))) {
        // realpath fails on a dangling link; what matters is where a file created through it lands.
        const fs::path target = fs::read_symlink(head, error);
        if (!error) {
            const fs::path directory = realPath(head.parent_path()).value_or(head.parent_path());
            head = resolved(target.is_absolute() ? target : directory / target, hopsLeft - 1);
        }
    }
    for (const fs::path& name : std::views::reverse(tail)) {
        head /= name;
    }
    return head;
}

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

template <class Predicate> icu::UnicodeString trimmed(const icu::UnicodeString& text, Predicate strip) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && strip(text.char32At(start))) {
        start += U16_LENGTH(text.char32At(start));
    }
    while (end > start && strip(text.char32At(end - 1))) {
        end -= U16_LENGTH(text.char32At(end - 1));
    }
    return icu::UnicodeString(text, start, end - start);
}

// User-perceived characters (extended grapheme clusters).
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

bool holdsControl(const icu::UnicodeString& character) {
    for (int32_t i = 0; i < character.length();) {
        const UChar32 c = character.char32At(i);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
        i += U16_LENGTH(c);
    }
    return false;
}

std::size_t utf8Length(const icu::UnicodeString& text) {
    std::size_t length = 0;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        length += U8_LENGTH(c);
        i += U16_LENGTH(c);
    }
    return length;
}

} // namespace

bool hasMarker(const fs::path& root) {
    struct stat info;
    return ::stat((root / markerDirectory / markerFile).c_str(), &info) == 0;
}

fs::path resolved(const fs::path& path) {
    return resolved(path, maxLinkHops);
}

bool isInside(const fs::path& path, const fs::path& root) {
    const fs::path inner = resolved(path);
    const fs::path outer = resolved(root);
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
        if (innerPart == inner.end() || innerPart->native() != outerPart->native()) {
            return false;
        }
    }
    return innerPart != inner.end();
}

bool mayDelete(const fs::path& path, const fs::path& root) {
    return hasMarker(root) && isInside(path, root);
}

std::string safeComponent(std::string_view name, std::string_view fallback, int maxLength) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString composed;
    if (U_SUCCESS(status)) {
        const auto text =
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
        composed = nfc->normalize(text, status);
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU normalisation failed: ") + u_errorName(status));
    }

    icu::UnicodeString replaced;
    for (const icu::UnicodeString& character : characters(composed)) {
        if (character == u"/" || character == u":" || character == u"\\") {
            replaced.append(u'-');
        } else if (holdsControl(character)) {
            replaced.append(u' ');
        } else {
            replaced.append(character);
        }
    }

    const std::vector<icu::UnicodeString> parts =
        characters(trimmed(replaced, [](UChar32 c) { return isBlank(c) || isLineBreak(c); }));
    std::size_t first = 0;
    std::size_t last = parts.size();
    while (first < last && parts[first] == u".") {
        ++first;
    }
    while (last > first && (parts[last - 1] == u"." || parts[last - 1] == u" ")) {
        --last;
    }

    // Whole characters only, as many as both limits allow.
    const auto characterLimit = static_cast<std::size_t>(std::max(maxLength, 0));
    icu::UnicodeString result;
    std::size_t kept = first;
    for (std::size_t bytes = 0; kept < last && kept - first < characterLimit; ++kept) {
        bytes += utf8Length(parts[kept]);
        if (bytes > maxComponentBytes) {
            break;
        }
        result.append(parts[kept]);
    }
    if (kept < last) {
        result = trimmed(result, isBlank);
    }

    if (result.isEmpty()) {
        return std::string(fallback);
    }
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

} // namespace lyrelle::PathGuard

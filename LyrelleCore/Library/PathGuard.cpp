#include "Library/PathGuard.hpp"

#include "Base/Characters.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace lyrelle::PathGuard {
namespace fs = std::filesystem;
namespace {

// Bounds the chain of dangling links followed, as the kernel bounds link chains (ELOOP).
constexpr int maxLinkHops = 40;

fs::path madeAbsolute(const fs::path& path) {
    std::error_code error;
    const fs::path made = path.is_absolute() ? path : fs::absolute(path, error);
    return error ? path : made;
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

// Component by component, as the kernel walks a path: `head` is always resolved, so a ".." that
// follows a symbolic link leaves where the link leads, not the folder that holds the link.
fs::path resolved(const fs::path& path, int hopsLeft) {
    const fs::path full = madeAbsolute(path);
    fs::path head = full.root_path();
    for (const fs::path& part : full.relative_path()) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            head = head.parent_path();
            continue;
        }
        head /= part;
        if (!entryExists(head)) {
            continue; // a name still free to create
        }
        if (auto real = realPath(head)) {
            head = std::move(*real);
        } else if (std::error_code error; hopsLeft > 0 && fs::is_symlink(fs::symlink_status(head, error))) {
            // realpath fails on a dangling link; what matters is where a file created through it lands.
            const fs::path target = fs::read_symlink(head, error);
            if (!error) {
                head = resolved(target.is_absolute() ? target : head.parent_path() / target, hopsLeft - 1);
            }
        }
    }
    return head;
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

    // Separators are replaced wherever they stand, also as the base of a character that carries
    // combining marks ("/" + U+0301 is one character and still a separator for the file system).
    icu::UnicodeString replaced;
    for (const icu::UnicodeString& character : characters(composed)) {
        if (holdsControl(character)) {
            replaced.append(u' ');
            continue;
        }
        for (int32_t i = 0; i < character.length();) {
            const UChar32 c = character.char32At(i);
            i += U16_LENGTH(c);
            replaced.append(c == '/' || c == ':' || c == '\\' ? UChar32{'-'} : c);
        }
    }

    const std::vector<icu::UnicodeString> parts =
        characters(trimmed(replaced, Blanks::whiteSpaceAndLineBreaks));
    std::size_t first = 0;
    std::size_t last = parts.size();
    // A dot that carries marks is still a dot: none may begin the name, nor dots and spaces end it.
    const auto startsWith = [](const icu::UnicodeString& character, UChar32 c) {
        return character.char32At(0) == c;
    };
    while (first < last && startsWith(parts[first], '.')) {
        ++first;
    }
    while (last > first && (startsWith(parts[last - 1], '.') || startsWith(parts[last - 1], ' '))) {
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
        result = trimmed(result, Blanks::spacesAndTabs);
    }

    if (result.isEmpty()) {
        return std::string(fallback);
    }
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

} // namespace lyrelle::PathGuard

/*
 * Percent-encodes text for the parts of a URL. segment and query encode all but unreserved bytes,
 * while path lets through finished escapes and the punctuation a segment may hold, so callers can
 * join results of segment with "/" and pass them to path without double encoding. Running segment
 * over its own output would turn "%2F" into "%252F".
 */
#include "Server/URLPath.hpp"

#include <cctype>

namespace lyrelle::URLPath {
namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 3986 pchar, without "%" which only starts an escape.
bool isPathCharacter(unsigned char c) {
    static constexpr std::string_view others = "!$&'()*+,;=:@";
    return isUnreserved(c) || others.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The high four bits pick the first digit and the low four the second: a space, 0x20, becomes
// "%20". `c` must be unsigned, or bytes from 0x80 up would give a negative index.
void appendEscape(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

bool isDotSegment(std::string_view text) {
    return text == "." || text == "..";
}

std::string encodedDots(std::string_view text) {
    std::string out;
    for (const char c : text) {
        appendEscape(out, static_cast<unsigned char>(c));
    }
    return out;
}

// Every byte outside the unreserved set encoded.
std::string component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out += c;
        } else {
            appendEscape(out, byte);
        }
    }
    return out;
}

} // namespace

std::string segment(std::string_view text) {
    return isDotSegment(text) ? encodedDots(text) : component(text);
}

std::string path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        // Empty parts are kept, so leading, doubled and trailing slashes survive: "a//b/" comes
        // out unchanged.
        const std::size_t slash = text.find('/', start);
        const std::string_view part =
            text.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (isDotSegment(part)) {
            out += encodedDots(part);
        } else {
            for (std::size_t i = 0; i < part.size(); ++i) {
                const auto byte = static_cast<unsigned char>(part[i]);
                if (isPathCharacter(byte)) {
                    // A "%" is kept only with two hex digits after it inside the same segment:
                    // "%2F" passes whole, while the "%" of "100%" or "%zz" becomes "%25".
                    out += part[i];
                } else if (part[i] == '%' && i + 2 < part.size() && isHex(part[i + 1]) &&
                           isHex(part[i + 2])) {
                    out += part.substr(i, 3);
                    i += 2;
                } else {
                    appendEscape(out, byte);
                }
            }
        }
        if (slash == std::string_view::npos) {
            break;
        }
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string query(const std::map<std::string, std::string>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair adds at least its "=", so `out` is empty only before the first pair, even when
        // a name and value are both empty.
        if (!out.empty()) {
            out += '&';
        }
        out += component(name);
        out += '=';
        out += component(value);
    }
    return out;
}

} // namespace lyrelle::URLPath

#include "Base/Json.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace lyrelle::json {
namespace detail {

void fail(std::string reason) {
    throw JsonError("", std::move(reason));
}

const Json& objectMember(const Json& object, std::string_view key, bool& present) {
    static const Json null;
    if (!object.is_object()) {
        fail("expected object");
    }
    const auto found = object.find(key);
    present = found != object.end() && !found->is_null();
    return present ? *found : null;
}

std::string keyStep(std::string_view key) {
    return std::string(key);
}

std::string indexStep(std::size_t index) {
    std::string step = "[";
    step += std::to_string(index);
    step += ']';
    return step;
}

} // namespace detail

namespace {

// The first byte at which `text` opens more than maxNesting arrays and objects at once, if any. A
// linear scan ahead of the parser: nothing deeper is ever built, so no copy, comparison or
// destruction of a document recurses without bound.
std::optional<std::size_t> tooDeepAt(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// The parser's own words for what went wrong, without the input it quotes ("last read: '...'"):
// an answer may hold a session token, and error texts reach logs and the screen.
std::string faultKind(const Json::parse_error& error) {
    std::string_view what = error.what();
    if (const auto column = what.find("column "); column != std::string_view::npos) {
        if (const auto colon = what.find(": ", column); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
    }
    if (const auto quoted = what.find("; last read"); quoted != std::string_view::npos) {
        what = what.substr(0, quoted);
    }
    return std::string(what);
}

} // namespace

Json parse(std::string_view text) {
    if (const auto at = tooDeepAt(text)) {
        throw JsonError("", "invalid JSON at byte " + std::to_string(*at) + ": nested deeper than " +
                                std::to_string(maxNesting) + " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw JsonError("", "invalid JSON at byte " + std::to_string(error.byte) + ": " + faultKind(error));
    } catch (const Json::exception&) {
        // The reader's only other complaint is a number too large for a double (1e400); its own text
        // quotes the number, and an answer's bytes never go into an error text.
        throw JsonError("", "invalid JSON: a number too large to read");
    }
}

template <> std::string decode<std::string>(const Json& value) {
    if (!value.is_string()) {
        detail::fail("expected string");
    }
    return value.get<std::string>();
}

template <> bool decode<bool>(const Json& value) {
    if (!value.is_boolean()) {
        detail::fail("expected boolean");
    }
    return value.get<bool>();
}

template <> std::int64_t decode<std::int64_t>(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsignedValue);
        }
        detail::fail("integer out of range");
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exactly representable; every double below it and at or above -2^63 converts safely.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(number) && std::floor(number) == number && number >= -limit && number < limit) {
            return static_cast<std::int64_t>(number);
        }
        detail::fail("expected integer, got a fraction or an out-of-range number");
    }
    detail::fail("expected integer");
}

template <> double decode<double>(const Json& value) {
    if (!value.is_number()) {
        detail::fail("expected number");
    }
    return value.get<double>();
}

template <> Timestamp decode<Timestamp>(const Json& value) {
    const auto text = decode<std::string>(value);
    const auto parsed = parseISO(text);
    if (!parsed) {
        detail::fail("bad date " + text);
    }
    return *parsed;
}

template <> Json decode<Json>(const Json& value) {
    return value;
}

} // namespace lyrelle::json

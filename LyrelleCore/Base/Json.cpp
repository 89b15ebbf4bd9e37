#include "Base/Json.hpp"

#include <cmath>
#include <limits>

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

Json parse(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        // Not only syntax errors: a number too large for a double (1e400) is an out_of_range.
        throw JsonError("", std::string("invalid JSON: ") + error.what());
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

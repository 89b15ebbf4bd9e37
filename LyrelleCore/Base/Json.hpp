#pragma once

#include "Base/Error.hpp"
#include "Base/Timestamp.hpp"

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

using Json = nlohmann::json;

// A document that is not JSON, or a value that is not of the shape a reader asked for. `path` says
// where, as dotted keys and [indices] from the document's root.
class JsonError : public Error {
public:
    JsonError(std::string path, std::string reason)
        : Error(path.empty() ? reason : path + ": " + reason), path_(std::move(path)),
          reason_(std::move(reason)) {}

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    std::string localizedDescription() const override { return "Des données reçues sont illisibles."; }
    friend bool operator==(const JsonError& a, const JsonError& b) {
        return a.path_ == b.path_ && a.reason_ == b.reason_;
    }

private:
    std::string path_;
    std::string reason_;
};

// Strict readers: a value is read only as exactly the JSON type asked for, with no lenient
// conversions. Integers accept JSON integers and integral floats within 64 bits, nothing else.
// Dates are ISO 8601 strings read by parseISO; any other text fails with "bad date <text>".
namespace json {

template <class T>
concept Decodable = requires(const Json& value) {
    { T::fromJson(value) } -> std::same_as<T>;
};

// Arrays and objects nested deeper than this are refused; real answers stay far below it.
inline constexpr std::size_t maxNesting = 256;

// The document in `text`. Fails with JsonError naming the byte and the kind of fault, never quoting
// the text, which may hold secrets.
Json parse(std::string_view text);

template <class T> T decode(const Json& value);

template <> std::string decode<std::string>(const Json& value);
template <> bool decode<bool>(const Json& value);
template <> std::int64_t decode<std::int64_t>(const Json& value);
template <> double decode<double>(const Json& value);
template <> Timestamp decode<Timestamp>(const Json& value);
template <> Json decode<Json>(const Json& value);

namespace detail {

template <class T> struct VectorOf : std::false_type {};
template <class T> struct VectorOf<std::vector<T>> : std::true_type { using Element = T; };

[[noreturn]] void fail(std::string reason);
const Json& objectMember(const Json& object, std::string_view key, bool& present);
// Runs `read`, prefixing the path of any JsonError it throws with `step`.
template <class Read> auto within(std::string_view step, Read read) -> decltype(read());
std::string keyStep(std::string_view key);
std::string indexStep(std::size_t index);

} // namespace detail

template <class T> T decode(const Json& value) {
    if constexpr (detail::VectorOf<T>::value) {
        if (!value.is_array()) {
            detail::fail("expected array");
        }
        T result;
        result.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            result.push_back(detail::within(detail::indexStep(i), [&] {
                return decode<typename detail::VectorOf<T>::Element>(value[i]);
            }));
        }
        return result;
    } else {
        static_assert(Decodable<T>, "no JSON reader for this type");
        return T::fromJson(value);
    }
}

// The value at `key` of an object; missing or null fails.
template <class T> T required(const Json& object, std::string_view key) {
    bool present = false;
    const Json& member = detail::objectMember(object, key, present);
    return detail::within(detail::keyStep(key), [&] {
        if (!present) {
            detail::fail("missing required value");
        }
        return decode<T>(member);
    });
}

// The value at `key` of an object; missing or null gives none, any other type than T fails.
template <class T> std::optional<T> optional(const Json& object, std::string_view key) {
    bool present = false;
    const Json& member = detail::objectMember(object, key, present);
    if (!present) {
        return std::nullopt;
    }
    return detail::within(detail::keyStep(key), [&] { return decode<T>(member); });
}

namespace detail {

template <class Read> auto within(std::string_view step, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonError& error) {
        std::string path(step);
        if (!error.path().empty()) {
            path += error.path().front() == '[' ? error.path() : "." + error.path();
        }
        throw JsonError(std::move(path), error.reason());
    }
}

} // namespace detail
} // namespace json
} // namespace lyrelle

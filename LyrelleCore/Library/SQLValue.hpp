#pragma once

#include "Base/Timestamp.hpp"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lyrelle {

// One bound statement parameter. Two values are equal when they hold the same case with equal
// payloads; a NaN double is therefore never equal, and null equals null.
class SQLValue {
public:
    using Blob = std::vector<std::uint8_t>;
    using Storage = std::variant<std::int64_t, double, std::string, Blob, std::monostate>;

    SQLValue() : storage_(std::monostate{}) {}
    SQLValue(std::nullptr_t) : SQLValue() {}
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) SQLValue(Integer value)
        : storage_(static_cast<std::int64_t>(value)) {}
    SQLValue(double value) : storage_(value) {}
    SQLValue(std::string value) : storage_(std::move(value)) {}
    SQLValue(std::string_view value) : storage_(std::string(value)) {}
    SQLValue(const char* value) : storage_(std::string(value)) {}
    SQLValue(Blob value) : storage_(std::move(value)) {}
    // A boolean binds as 0 or 1 only when asked for by name (SQLValue::of), never by accident.
    SQLValue(bool) = delete;

    static SQLValue of(const std::optional<std::int64_t>& value) {
        return value ? SQLValue(*value) : SQLValue();
    }
    static SQLValue of(const std::optional<std::string>& value) {
        return value ? SQLValue(*value) : SQLValue();
    }
    static SQLValue of(const std::optional<double>& value) { return value ? SQLValue(*value) : SQLValue(); }
    static SQLValue of(const std::optional<Timestamp>& value) {
        return value ? SQLValue(value->secondsSince1970) : SQLValue();
    }
    static SQLValue of(bool value) { return SQLValue(value ? 1 : 0); }

    const Storage& storage() const { return storage_; }
    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }

    friend bool operator==(const SQLValue&, const SQLValue&) = default;

private:
    Storage storage_;
};

// The parameters of one statement, bound to ?1, ?2 ... in order. A view: built from a braced list or
// a vector that outlives the call.
class SQLParameters {
public:
    SQLParameters() = default;
    SQLParameters(std::initializer_list<SQLValue> values) : values_(values.begin(), values.size()) {}
    SQLParameters(const std::vector<SQLValue>& values) : values_(values) {}

    std::span<const SQLValue> values() const { return values_; }

private:
    std::span<const SQLValue> values_;
};

} // namespace lyrelle

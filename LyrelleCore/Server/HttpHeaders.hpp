#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrelle {

// Header fields of one HTTP message, in order, names as written; a name may repeat (Set-Cookie).
// Lookups ignore the case of names.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

    // Replaces every field named `name` by one field at the place of the first.
    void set(std::string_view name, std::string value);
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    // The first value of `name`; none when absent.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of `name`, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

private:
    std::vector<Field> fields_;
};

// Whether two header names are the same name.
bool sameHeaderName(std::string_view a, std::string_view b);

} // namespace lyrelle

#pragma once

#include <exception>
#include <string>
#include <utility>

namespace lyrelle {

// Base of every error the core throws. Each subclass is one error type of the system: it names its
// case and payload, defines operator== over them, and hands a developer-facing description to this
// base. None of these texts is shown to the user: the layer that faces the user words the error.
class Error : public std::exception {
public:
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const noexcept { return description_; }

protected:
    explicit Error(std::string description) : description_(std::move(description)) {}

private:
    std::string description_;
};

} // namespace lyrelle

#pragma once

#include <exception>
#include <string>
#include <utility>

namespace lyrelle {

// Base of every error the core throws. Each subclass is one error type of the system: it names its
// case and payload, defines operator== over them, and hands a developer-facing description to this
// base. That description is never shown to the user: `localizedDescription` is the French text a
// user may see where no layer has wording of its own for the failure.
class Error : public std::exception {
public:
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const noexcept { return description_; }
    // Each error type words its cases; one that does not yet says only that something failed.
    virtual std::string localizedDescription() const { return "Une erreur inattendue est survenue."; }

protected:
    explicit Error(std::string description) : description_(std::move(description)) {}

private:
    std::string description_;
};

} // namespace lyrelle

#pragma once

#include "Base/Error.hpp"

#include <cstdint>
#include <string>

namespace lyrelle {

// A failed call to the system's secret store (the Secret Service): the GError's domain and code.
class KeychainError : public Error {
public:
    KeychainError(std::string domain, std::int32_t code)
        : Error("secret store error " + domain + " " + std::to_string(code)), domain_(std::move(domain)),
          code_(code) {}

    const std::string& domain() const { return domain_; }
    std::int32_t code() const { return code_; }
    std::string localizedDescription() const override { return "Le trousseau est inaccessible."; }
    friend bool operator==(const KeychainError& a, const KeychainError& b) {
        return a.domain_ == b.domain_ && a.code_ == b.code_;
    }

private:
    std::string domain_;
    std::int32_t code_;
};

} // namespace lyrelle

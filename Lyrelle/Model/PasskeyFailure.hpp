#pragma once

#include "Base/Error.hpp"

#include <string>

namespace lyrelle {

// Why the passkey presenter gave no assertion.
class PasskeyFailure : public Error {
public:
    enum class Kind {
        // Carries a French message for the user.
        failed,
        // The user dismissed the request.
        cancelled,
        // The relying party is not the server's domain; carries that relying party.
        notAssociated,
    };

    static PasskeyFailure failed(std::string message) {
        return PasskeyFailure(Kind::failed, std::move(message));
    }
    static PasskeyFailure cancelled() { return PasskeyFailure(Kind::cancelled, {}); }
    static PasskeyFailure notAssociated(std::string domain) {
        return PasskeyFailure(Kind::notAssociated, std::move(domain));
    }

    Kind kind() const { return kind_; }
    // The message of `failed`, the domain of `notAssociated`.
    const std::string& detail() const { return detail_; }
    std::string localizedDescription() const override;

    friend bool operator==(const PasskeyFailure& a, const PasskeyFailure& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    PasskeyFailure(Kind kind, std::string detail);

    Kind kind_;
    std::string detail_;
};

} // namespace lyrelle

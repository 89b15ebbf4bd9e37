#pragma once

#include "Base/Base64URL.hpp"
#include "Base/Error.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lyrelle {

// A login request for a security key: user verification required, no list of allowed credentials,
// so every passkey the key holds for the relying party may answer.
struct AssertionRequest {
    std::string relyingParty;
    std::array<std::uint8_t, 32> clientDataHash{};
};

// One passkey's answer. A key that holds several passkeys of the relying party answers once for each.
struct KeyAssertion {
    Bytes credentialID;
    // Raw, as the server verifies it (not wrapped in CBOR).
    Bytes authenticatorData;
    Bytes signature;
    std::optional<Bytes> userHandle;
    // Given by the key after user verification; may be empty.
    std::string userName;
    std::string userDisplayName;

    bool operator==(const KeyAssertion&) const = default;
};

// Why a security key gave no assertion.
class AuthenticatorError : public Error {
public:
    enum class Kind {
        noKey,         // no security key is plugged in
        pinRequired,   // the key is protected by a PIN and none was given
        pinInvalid,    // the PIN was wrong; the key allows more attempts
        pinBlocked,    // too many wrong PINs: the key refuses until it is reset or replugged
        pinNotSet,     // the key can verify the user only with a PIN, and none was set on it
        cancelled,     // the request was cancelled, on the key or by `cancel`
        noCredentials, // the key holds no passkey for the relying party
        timedOut,      // the user did not touch the key in time
        unsupported,   // not a FIDO2 key, or one that cannot verify the user
        failed,        // anything else: a transport error, an unexpected answer
    };

    explicit AuthenticatorError(Kind kind, std::string detail = {});

    Kind kind() const { return kind_; }
    // The French text for the user.
    std::string localizedDescription() const override;

    friend bool operator==(const AuthenticatorError& a, const AuthenticatorError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

// The security keys of this computer, behind which the passkey presenter asks for assertions.
//
// Threading: `hasKey` and `getAssertions` block and run on one worker thread at a time; the stop
// token of `getAssertions` may be triggered from any thread.
class Authenticator {
public:
    virtual ~Authenticator() = default;

    // Whether a security key is plugged in now.
    virtual bool hasKey() = 0;
    // Asks the first security key for the request's assertions and waits until the user touched it
    // (and, with a PIN, until the key checked it). Never empty. Throws AuthenticatorError, with
    // `cancelled` once `stop` is requested, also when it was before the call: a stop is never lost
    // between the caller's last look and the key being asked.
    virtual std::vector<KeyAssertion> getAssertions(const AssertionRequest& request,
                                                    const std::optional<std::string>& pin,
                                                    std::stop_token stop) = 0;
};

} // namespace lyrelle

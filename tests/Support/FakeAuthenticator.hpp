#pragma once

#include "Platform/Authenticator.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// A security key in software that answers as a libfido2 key does: no key plugged in, a PIN that
// must come with the request (wrong ones count down to a block), a touch that can be held until the
// test gives it or the request is stopped, one assertion per passkey of the relying party. Each
// passkey is a real P-256 key: its signatures verify as a server verifies them.
//
// Threading: every member may be called from any thread.
class FakeAuthenticator final : public Authenticator {
public:
    struct Passkey {
        std::string relyingParty;
        Bytes credentialID;
        std::optional<Bytes> userHandle;
        std::string userName;
        std::string userDisplayName;
        // The public key as DER SubjectPublicKeyInfo, for the server to verify with.
        Bytes publicKey;
    };

    FakeAuthenticator();
    ~FakeAuthenticator() override;

    // Creates a passkey on the key and answers it (with its public key).
    Passkey addPasskey(std::string relyingParty, Bytes credentialID, std::optional<Bytes> userHandle,
                       std::string userName, std::string userDisplayName);
    void setPlugged(bool plugged);
    // With a PIN the key has no built-in sensor: every request must bring the PIN. Three wrong ones
    // in a row block it.
    void setPin(std::optional<std::string> pin);
    // Held: requests wait for `touch` (or their stop) before they answer.
    void setTouchHeld(bool held);
    void touch();
    // Waits (10 s at most) until a request waits for its touch.
    bool awaitTouchWanted();
    // The PIN each request came with, in order.
    std::vector<std::optional<std::string>> pinsTried() const;

    bool hasKey() override;
    std::vector<KeyAssertion> getAssertions(const AssertionRequest& request,
                                            const std::optional<std::string>& pin,
                                            std::stop_token stop) override;

private:
    struct Key;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::pair<Passkey, std::shared_ptr<Key>>> passkeys_;
    bool plugged_ = true;
    std::optional<std::string> pin_;
    int pinRetries_ = 3;
    bool touchHeld_ = false;
    bool touched_ = false;
    bool waiting_ = false;
    std::vector<std::optional<std::string>> pinsTried_;
};

} // namespace lyrelle::test

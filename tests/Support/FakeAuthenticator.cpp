/*
 * Plays a security key for tests: it holds real P-256 key pairs and answers assertion requests
 * with signatures over data laid out as WebAuthn prescribes. A test adds passkeys and scripts the
 * plug, PIN and touch; a request passes those gates in that order and is then signed for each
 * passkey of its relying party. One mutex guards this state. One condition variable carries news
 * both ways: to the test that a request waits, to the request that a touch came.
 */
#include "Support/FakeAuthenticator.hpp"

#include "Base/Sha256.hpp"

#include <chrono>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace lyrelle::test {
namespace {

using Kind = AuthenticatorError::Kind;

// Flags of the authenticator data: the user was present and verified.
constexpr std::uint8_t userPresentAndVerified = 0x01 | 0x04;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("fake authenticator: ") + what);
    }
}

} // namespace

// EVP_EC_gen may return null, which addPasskey checks before it uses the key. The counter changes
// only under the authenticator's mutex.
struct FakeAuthenticator::Key {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{EVP_EC_gen("P-256"), &EVP_PKEY_free};
    std::uint32_t signCount = 0;

    Bytes publicKey() const {
        // Starting from null makes OpenSSL allocate the buffer, which has to go back through
        // OPENSSL_free.
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(pkey.get(), &der);
        check(length > 0, "i2d_PUBKEY");
        Bytes out(der, der + length);
        OPENSSL_free(der);
        return out;
    }

    Bytes sign(const Bytes& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        check(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1,
              "sign init");
        std::size_t length = 0;
        // With no buffer the call only reports the largest size. A DER-encoded ECDSA signature
        // varies in length, so the second call sets the real one and the resize cuts the rest.
        check(EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) == 1,
              "sign size");
        Bytes signature(length);
        check(EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) == 1,
              "sign");
        signature.resize(length);
        return signature;
    }
};

FakeAuthenticator::FakeAuthenticator() = default;
FakeAuthenticator::~FakeAuthenticator() = default;

FakeAuthenticator::Passkey FakeAuthenticator::addPasskey(std::string relyingParty, Bytes credentialID,
                                                         std::optional<Bytes> userHandle,
                                                         std::string userName, std::string userDisplayName) {
    auto key = std::make_shared<Key>();
    check(key->pkey != nullptr, "EVP_EC_gen");
    Passkey passkey{std::move(relyingParty), std::move(credentialID),    std::move(userHandle),
                    std::move(userName),     std::move(userDisplayName), key->publicKey()};
    std::lock_guard lock(mutex_);
    passkeys_.emplace_back(passkey, std::move(key));
    return passkey;
}

void FakeAuthenticator::setPlugged(bool plugged) {
    std::lock_guard lock(mutex_);
    plugged_ = plugged;
}

// Without a value, requests skip the PIN check. Either way the count of tries starts afresh, so
// this also lifts a block.
void FakeAuthenticator::setPin(std::optional<std::string> pin) {
    std::lock_guard lock(mutex_);
    pin_ = std::move(pin);
    pinRetries_ = 3;
}

void FakeAuthenticator::setTouchHeld(bool held) {
    std::lock_guard lock(mutex_);
    touchHeld_ = held;
}

void FakeAuthenticator::touch() {
    std::lock_guard lock(mutex_);
    touched_ = true;
    changed_.notify_all();
}

bool FakeAuthenticator::awaitTouchWanted() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_; });
}

std::vector<std::optional<std::string>> FakeAuthenticator::pinsTried() const {
    std::lock_guard lock(mutex_);
    return pinsTried_;
}

bool FakeAuthenticator::hasKey() {
    std::lock_guard lock(mutex_);
    return plugged_;
}

std::vector<KeyAssertion> FakeAuthenticator::getAssertions(const AssertionRequest& request,
                                                           const std::optional<std::string>& pin,
                                                           std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Recorded before the checks, so refused requests count too.
    pinsTried_.push_back(pin);
    if (!plugged_) {
        throw AuthenticatorError(Kind::noKey);
    }
    if (pin_) {
        if (pinRetries_ == 0) {
            throw AuthenticatorError(Kind::pinBlocked);
        }
        if (!pin) {
            throw AuthenticatorError(Kind::pinRequired);
        }
        // Wrong PINs take the count from 3 to 2 and 1, answering pinInvalid, then to 0, answering
        // pinBlocked. After that even the right PIN is refused until setPin.
        if (*pin != *pin_) {
            --pinRetries_;
            throw AuthenticatorError(pinRetries_ == 0 ? Kind::pinBlocked : Kind::pinInvalid);
        }
        pinRetries_ = 3;
    }
    if (stop.stop_requested()) {
        throw AuthenticatorError(Kind::cancelled);
    }
    // Only a touch given after this point counts; an earlier one must not answer this request.
    touched_ = false;
    waiting_ = true;
    changed_.notify_all();
    // The wait releases the mutex so that touch can get in. When no touch is held back it returns
    // true at once; false means the stop came first.
    const bool answered = changed_.wait(lock, stop, [this] { return !touchHeld_ || touched_; });
    waiting_ = false;
    if (!answered) {
        throw AuthenticatorError(Kind::cancelled);
    }

    const std::array<std::uint8_t, 32> rpIdHash = sha256Digest(std::span(
        reinterpret_cast<const std::uint8_t*>(request.relyingParty.data()), request.relyingParty.size()));
    std::vector<KeyAssertion> answers;
    for (auto& [passkey, key] : passkeys_) {
        if (passkey.relyingParty != request.relyingParty) {
            continue;
        }
        ++key->signCount;
        Bytes data(rpIdHash.begin(), rpIdHash.end());
        data.push_back(userPresentAndVerified);
        // Big-endian, so a count of 258 becomes 0, 0, 1, 2. The data ends at 37 bytes: 32 of hash,
        // 1 of flags, 4 of counter.
        for (int shift = 24; shift >= 0; shift -= 8) {
            data.push_back(std::uint8_t(key->signCount >> shift));
        }
        Bytes signed_ = data;
        signed_.insert(signed_.end(), request.clientDataHash.begin(), request.clientDataHash.end());
        answers.push_back(KeyAssertion{passkey.credentialID, data, key->sign(signed_), passkey.userHandle,
                                       passkey.userName, passkey.userDisplayName});
    }
    if (answers.empty()) {
        throw AuthenticatorError(Kind::noCredentials);
    }
    return answers;
}

} // namespace lyrelle::test

#pragma once

#include "Base/Base64URL.hpp"
#include "Base/Clock.hpp"
#include "Base/Sleeper.hpp"
#include "Server/APIClient.hpp"
#include "Server/Account.hpp"
#include "Server/WireDevicePairing.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace lyrelle {

// One passwordless login attempt: what the security key must sign, and for whom.
struct PasskeyChallenge {
    std::string challengeID;
    Bytes challenge;
    // The server's host or a registrable domain it belongs to; never empty.
    std::string relyingParty;

    bool operator==(const PasskeyChallenge&) const = default;
};

// What the authenticator answered to a PasskeyChallenge, as raw bytes.
struct PasskeyAssertion {
    Bytes credentialID;
    Bytes clientDataJSON;
    Bytes authenticatorData;
    Bytes signature;
    std::optional<Bytes> userHandle;
};

// Signs in by pairing from a browser or with a passkey, checks the session and signs out. It keeps
// no state: the credential lives in the API client and its store.
//
// Threading: a small value that may be copied to and used from any thread; it holds references to
// the client, the clock and the sleeper, which must outlive it. Every operation blocks the calling
// thread until its requests end; `stop` ends them with CancelledError.
class AuthService {
public:
    static constexpr std::string_view expiredCode = "expired";
    static constexpr std::string_view expiredMessage = "The pairing request has expired";
    // How long a passkey session is taken to last; the cookie's own expiry is not read.
    static constexpr std::chrono::seconds passkeySessionLifetime{2'592'000};

    explicit AuthService(APIClient& api, const Clock& clock = Clock::system(),
                         const Sleeper& sleeper = Sleeper::system())
        : api_(&api), clock_(&clock), sleeper_(&sleeper) {}

    // The signed-in account as the server knows it now; it also refreshes the CSRF token. Throws
    // unauthenticated without a request when signed out, and after running the client's
    // unauthenticated handler when the server no longer knows the session. When the credential
    // changed during the check (signed out or in meanwhile) nothing is stored and unauthenticated
    // is thrown without the handler.
    Account refresh(std::stop_token stop = {});
    // Holds a fresh session token, then checks it; a token that does not lead to a session leaves
    // no credential behind, in memory or stored.
    Account adoptSession(const std::string& sessionToken, const std::string& csrfToken,
                         std::optional<Timestamp> expiresAt, std::stop_token stop = {});

    // Asks the server for a pairing code. The verificationUrl is the server's text as it came: the
    // caller decides whether it may be opened, and the code works without it.
    WireDeviceStart startDeviceLink(std::stop_token stop = {});
    // One poll; the account once the pairing is approved, else none.
    std::optional<Account> pollDeviceLink(const WireDeviceStart& start, std::stop_token stop = {});
    // Polls every max(interval, 1) seconds until approved; offline answers are retried. Fails with
    // http 410 "expired" once start.expiresIn seconds have passed on the steady clock, with the
    // first other error, or with CancelledError when `stop` fires.
    Account awaitDeviceLink(const WireDeviceStart& start, std::stop_token stop = {});

    // Fails with invalidResponse when the challenge is not base64url or the relying party is not
    // the server's host nor a registrable domain it belongs to.
    PasskeyChallenge passkeyChallenge(std::stop_token stop = {});
    // Sends the assertion and adopts the session cookie of the answer. A 401 is an ordinary http
    // error here: the unauthenticated handler does not run.
    Account passkeyVerify(const PasskeyChallenge& challenge, const PasskeyAssertion& assertion,
                          std::stop_token stop = {});

    // Forgets the credential, from the store first, then tells the server with a request built while
    // it was held, whatever the answer; `forgotten` runs in between. Never fails.
    void signOut(std::stop_token stop = {}, const std::function<void()>& forgotten = {}) noexcept;

    // The body passkeyVerify sends.
    static Json verifyBody(const PasskeyChallenge& challenge, const PasskeyAssertion& assertion);
    // The account held between adopting a token and the first session check.
    static Account placeholderAccount();

private:
    APIClient* api_;
    const Clock* clock_;
    const Sleeper* sleeper_;
};

} // namespace lyrelle

#pragma once

#include "ServerDouble/ServerDouble.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// How the server double's "me/sessions" lists a session.
struct SessionListing {
    std::string method = "device";
    std::string userAgent = "Lyrelle/1.0 (Studio; Linux 6.1)";
    std::string lastSeenAt = "2026-12-01T09:30:00Z";
};

// The server's sign-in endpoints under "/api/v1/auth/", played by a ServerDouble: one account, and
// sessions known by token. Tests replace single routes with ServerDouble::on for odd answers.
//
//   GET  session        {"authenticated":true,"csrfToken","user"} for a known session cookie, else
//                       {"authenticated":false}
//   POST device/start   pairing code "dev-1", verificationUrl "<base>pair", expiresIn 600, interval 5
//   POST device/poll    {"status":"pending"} until approvePairing(), then once "approved" with the
//                       tokens of a new session ("sess-device", "csrf-device"); "expired" after that
//   POST login/options  {"challengeId":"ch-1","options":{"challenge","rpId"?}}
//   POST login/verify   200 setting the cookie of a new session ("sess-passkey", "csrf-passkey");
//                       once a passkey is registered, only for an assertion that verifies: a known
//                       credential, client data of type "webauthn.get" with the challenge issued and
//                       the server's origin, the relying party's hash, user verification, and an
//                       ES256 signature by that credential's key; anything else is answered 401
//   POST logout         ends the session of the cookie sent
//
// and GET "/api/v1/me/sessions": {"items":[{"id","method","userAgent","lastSeenAt","current"}]}, the
// sessions of the caller's account in the order they were opened, "current" for the caller's own;
// 401 without the cookie of a known session. Sessions that sign-ins open keep the User-Agent of
// their request and the time they were opened.
//
// Copies share the sessions.
//
// Threading: every member may be called from any thread while requests are served.
class AuthRoutes {
public:
    static constexpr const char* userJson =
        R"({"id":"u1","email":"ann@example.org","displayName":"Ann","role":"admin","isOwner":true})";

    // Installs the routes on `server`, which must outlive this object's routes.
    explicit AuthRoutes(ServerDouble& server);

    // `userJson`: the account of the session; none: userJson.
    void addSession(const std::string& token, const std::string& csrfToken,
                    std::optional<std::string> user = std::nullopt, SessionListing info = {});
    // Forgets the session, as an expiry on the server does.
    void endSession(const std::string& token);
    // What "me/sessions" answers `request`; for tests that hold or alter that answer.
    Answer sessionsAnswer(const RecordedRequest& request) const;
    // The account of the sessions that pairing and passkey sign-ins create from now on.
    void setSignInUser(std::string userJson);
    // Makes login/verify check assertions: `credentialID` (base64url) signs with the P-256 key of
    // `publicKey` (DER SubjectPublicKeyInfo) for `relyingParty`; `origin` is the server's.
    void registerPasskey(std::string credentialID, std::vector<std::uint8_t> publicKey,
                         std::string relyingParty, std::string origin);
    bool knows(const std::string& token) const;
    // Who sent `request`: none without the cookie of a known session; else its account's role and
    // whether its "X-CSRF-Token" header carries the session's token.
    struct Caller {
        std::string role;
        bool csrfMatches = false;
    };
    std::optional<Caller> caller(const RecordedRequest& request) const;
    void approvePairing();
    // Base64url text of the challenge; "rpId" is left out when `rpId` is none.
    void setChallenge(std::string challenge, std::optional<std::string> rpId);

private:
    struct State {
        mutable std::mutex mutex;
        struct Session {
            std::string csrfToken;
            std::string user;
            SessionListing info{};
            // Its place in the order sessions were opened, and the id "me/sessions" gives it.
            std::uint64_t number = 0;
        };
        struct Passkey {
            std::vector<std::uint8_t> publicKey;
            std::string relyingParty;
            std::string origin;
        };
        std::map<std::string, Session> sessions; // by token
        std::uint64_t opened = 0;
        std::string signInUser = userJson;
        std::map<std::string, Passkey> passkeys; // by base64url credential id
        bool approved = false;
        bool collected = false;
        std::string challenge = "AAECAwQF-_8";
        std::optional<std::string> rpId;
    };
    static Answer sessionsOf(const State& state, const RecordedRequest& request);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace lyrelle::test

#pragma once

#include "ServerDouble/ServerDouble.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lyrelle::test {

// The server's sign-in endpoints under "/api/v1/auth/", played by a ServerDouble: one account, and
// sessions known by token. Tests replace single routes with ServerDouble::on for odd answers.
//
//   GET  session        {"authenticated":true,"csrfToken","user"} for a known session cookie, else
//                       {"authenticated":false}
//   POST device/start   pairing code "dev-1", verificationUrl "<base>pair", expiresIn 600, interval 5
//   POST device/poll    {"status":"pending"} until approvePairing(), then once "approved" with the
//                       tokens of a new session ("sess-device", "csrf-device"); "expired" after that
//   POST login/options  {"challengeId":"ch-1","options":{"challenge","rpId"?}}
//   POST login/verify   200 setting the cookie of a new session ("sess-passkey", "csrf-passkey")
//   POST logout         ends the session of the cookie sent
//
// Threading: every member may be called from any thread while requests are served.
class AuthRoutes {
public:
    static constexpr const char* userJson =
        R"({"id":"u1","email":"ann@example.org","displayName":"Ann","role":"admin","isOwner":true})";

    // Installs the routes on `server`, which must outlive this object's routes.
    explicit AuthRoutes(ServerDouble& server);

    void addSession(const std::string& token, const std::string& csrfToken);
    bool knows(const std::string& token) const;
    void approvePairing();
    // Base64url text of the challenge; "rpId" is left out when `rpId` is none.
    void setChallenge(std::string challenge, std::optional<std::string> rpId);

private:
    struct State {
        mutable std::mutex mutex;
        std::map<std::string, std::string> sessions; // token → CSRF token
        bool approved = false;
        bool collected = false;
        std::string challenge = "AAECAwQF-_8";
        std::optional<std::string> rpId;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace lyrelle::test

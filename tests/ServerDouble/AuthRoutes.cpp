#include "ServerDouble/AuthRoutes.hpp"

#include <nlohmann/json.hpp>

namespace lyrelle::test {
namespace {

using nlohmann::json;

std::string sessionCookie(const RecordedRequest& request) {
    const std::string cookies = request.header("Cookie").value_or("");
    const std::string prefix = "lyrelle_session=";
    const std::size_t start = cookies.find(prefix);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + prefix.size();
    return cookies.substr(from, cookies.find(';', from) - from);
}

} // namespace

AuthRoutes::AuthRoutes(ServerDouble& server) {
    const std::shared_ptr<State> state = state_;
    const std::string base = server.baseURL();
    server.on("GET", "/api/v1/auth/session", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const auto session = state->sessions.find(sessionCookie(request));
        if (session == state->sessions.end()) {
            return Answer::json(200, R"({"authenticated":false})");
        }
        return Answer::json(
            200,
            json{{"authenticated", true}, {"csrfToken", session->second}, {"user", json::parse(userJson)}}
                .dump());
    });
    server.on("POST", "/api/v1/auth/device/start", [base](const RecordedRequest&) {
        return Answer::json(200, json{{"deviceCode", "dev-1"},
                                      {"userCode", "WXYZ-1234"},
                                      {"verificationUrl", base + "pair"},
                                      {"expiresIn", 600},
                                      {"interval", 5}}
                                     .dump());
    });
    server.on("POST", "/api/v1/auth/device/poll", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        if (!state->approved) {
            return Answer::json(200, R"({"status":"pending"})");
        }
        if (state->collected) {
            return Answer::json(200, R"({"status":"expired"})");
        }
        state->collected = true;
        state->sessions["sess-device"] = "csrf-device";
        return Answer::json(200, R"({"status":"approved","sessionToken":"sess-device",)"
                                 R"("csrfToken":"csrf-device","expiresAt":"2027-01-15T00:00:00.000Z"})");
    });
    server.on("POST", "/api/v1/auth/login/options", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        json options{{"challenge", state->challenge}};
        if (state->rpId) {
            options["rpId"] = *state->rpId;
        }
        return Answer::json(200, json{{"challengeId", "ch-1"}, {"options", options}}.dump());
    });
    server.on("POST", "/api/v1/auth/login/verify", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        state->sessions["sess-passkey"] = "csrf-passkey";
        return Answer::json(200, R"({"ok":true})")
            .withHeader("Set-Cookie", "lyrelle_session=sess-passkey; Path=/; HttpOnly; SameSite=Lax");
    });
    server.on("POST", "/api/v1/auth/logout", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        state->sessions.erase(sessionCookie(request));
        return Answer::json(200, R"({"ok":true})");
    });
}

void AuthRoutes::addSession(const std::string& token, const std::string& csrfToken) {
    std::lock_guard lock(state_->mutex);
    state_->sessions[token] = csrfToken;
}

bool AuthRoutes::knows(const std::string& token) const {
    std::lock_guard lock(state_->mutex);
    return state_->sessions.contains(token);
}

void AuthRoutes::approvePairing() {
    std::lock_guard lock(state_->mutex);
    state_->approved = true;
}

void AuthRoutes::setChallenge(std::string challenge, std::optional<std::string> rpId) {
    std::lock_guard lock(state_->mutex);
    state_->challenge = std::move(challenge);
    state_->rpId = std::move(rpId);
}

} // namespace lyrelle::test

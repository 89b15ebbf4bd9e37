#include "Server/AuthService.hpp"

#include "Server/SetCookie.hpp"
#include "Server/TransportError.hpp"
#include "Server/URLParts.hpp"
#include "Server/UserAgent.hpp"
#include "Server/WireSession.hpp"

#include <algorithm>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

// Far beyond any pairing, yet small enough that no steady-clock sum overflows.
constexpr std::int64_t longestWait = std::int64_t{10} * 365 * 24 * 3600;

} // namespace

Account AuthService::placeholderAccount() {
    return Account{.id = "", .email = "", .displayName = "", .role = "listener", .isOwner = false};
}

Account AuthService::refresh(std::stop_token stop) {
    const std::optional<Credential> current = api_->currentCredential();
    if (!current) {
        throw APIError::unauthenticated();
    }
    const WireSession session = api_->get<WireSession>("auth/session", {}, std::move(stop));
    if (!session.authenticated || !session.csrfToken || !session.user) {
        api_->noteUnauthenticated();
        throw APIError::unauthenticated();
    }
    const WireSession::User& user = *session.user;
    Credential updated = *current;
    updated.csrfToken = *session.csrfToken;
    updated.account = Account{user.id, user.email, user.displayName, user.role, user.isOwner};
    if (!api_->replaceCredential(current->sessionToken, updated)) {
        throw APIError::unauthenticated();
    }
    return updated.account;
}

Account AuthService::adoptSession(const std::string& sessionToken, const std::string& csrfToken,
                                  std::optional<Timestamp> expiresAt, std::stop_token stop) {
    api_->adopt(Credential{api_->baseURL(), sessionToken, csrfToken, placeholderAccount(), expiresAt});
    try {
        return refresh(std::move(stop));
    } catch (...) {
        // Only this token: a sign-in that finished meanwhile is not this one's to undo.
        api_->forgetCredential(sessionToken);
        throw;
    }
}

WireDeviceStart AuthService::startDeviceLink(std::stop_token stop) {
    return api_->send<WireDeviceStart>("POST", "auth/device/start",
                                       Json{{"deviceName", UserAgent::computerName()}}, {}, false,
                                       std::move(stop));
}

std::optional<Account> AuthService::pollDeviceLink(const WireDeviceStart& start, std::stop_token stop) {
    const WireDevicePoll poll = api_->send<WireDevicePoll>(
        "POST", "auth/device/poll", Json{{"deviceCode", start.deviceCode}}, {}, false, stop);
    if (poll.status != "approved" || !poll.sessionToken || !poll.csrfToken) {
        return std::nullopt;
    }
    return adoptSession(*poll.sessionToken, *poll.csrfToken, poll.expiresAt, std::move(stop));
}

Account AuthService::awaitDeviceLink(const WireDeviceStart& start, std::stop_token stop) {
    // Bounded both ways before any arithmetic: a hostile answer must not overflow the sums.
    const Clock::SteadyTime deadline =
        clock_->steadyNow() + std::chrono::seconds(std::clamp<std::int64_t>(start.expiresIn, 0, longestWait));
    const std::chrono::seconds pause(std::clamp<std::int64_t>(start.interval, 1, longestWait));
    for (;;) {
        if (clock_->steadyNow() >= deadline) {
            throw APIError::http(410, std::string(expiredCode), std::string(expiredMessage));
        }
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        try {
            if (std::optional<Account> account = pollDeviceLink(start, stop)) {
                return *account;
            }
        } catch (const std::exception& error) {
            if (!APIClient::isOffline(error)) {
                throw;
            }
        }
        if (!sleeper_->sleep(pause, stop)) {
            throw CancelledError();
        }
    }
}

PasskeyChallenge AuthService::passkeyChallenge(std::stop_token stop) {
    const Json answer =
        api_->send<Json>("POST", "auth/login/options", std::nullopt, {}, false, std::move(stop));
    const Json options = json::required<Json>(answer, "options");
    std::optional<Bytes> challenge = base64URLDecode(json::required<std::string>(options, "challenge"));
    if (!challenge) {
        throw APIError::invalidResponse();
    }
    const std::optional<URLParts> server = URLParts::of(api_->baseURL());
    const std::string host = server ? server->host : std::string();
    std::string relyingParty = json::optional<std::string>(options, "rpId").value_or(host);
    // Nothing else checks the relying party here, so a server could otherwise have a security key
    // sign for another site's domain and relay the assertion.
    if (!isDomainOf(relyingParty, host) || relyingParty.starts_with('.')) {
        throw APIError::invalidResponse();
    }
    return PasskeyChallenge{json::required<std::string>(answer, "challengeId"), std::move(*challenge),
                            std::move(relyingParty)};
}

Json AuthService::verifyBody(const PasskeyChallenge& challenge, const PasskeyAssertion& assertion) {
    const std::string id = base64URLEncode(assertion.credentialID);
    Json signed_ = {
        {"clientDataJSON", base64URLEncode(assertion.clientDataJSON)},
        {"authenticatorData", base64URLEncode(assertion.authenticatorData)},
        {"signature", base64URLEncode(assertion.signature)},
    };
    if (assertion.userHandle) {
        signed_["userHandle"] = base64URLEncode(*assertion.userHandle);
    }
    return Json{
        {"challengeId", challenge.challengeID},
        {"response",
         {
             {"id", id},
             {"rawId", id},
             {"type", "public-key"},
             {"response", std::move(signed_)},
             {"clientExtensionResults", Json::object()},
             // Kept as the server has always received it, whichever authenticator answered.
             {"authenticatorAttachment", "platform"},
         }},
    };
}

Account AuthService::passkeyVerify(const PasskeyChallenge& challenge, const PasskeyAssertion& assertion,
                                   std::stop_token stop) {
    const std::string body = verifyBody(challenge, assertion).dump();
    // Not authenticated: no cookie, no CSRF header, and a 401 does not run the handler.
    const HttpResponse answer = api_->exchange("POST", "auth/login/verify", {}, body, "application/json",
                                               false, APIClient::requestTimeout, stop);
    // Judged for the server's base URL: the session cookie must reach every request of the server.
    const std::vector<Cookie> cookies = cookiesSetFor(answer.headers, api_->baseURL());
    const auto session = std::ranges::find(cookies, std::string_view(APIClient::cookieName),
                                           [](const Cookie& c) { return c.name; });
    if (session == cookies.end() || session->value.empty()) {
        throw APIError::invalidResponse();
    }
    const Timestamp expiresAt{clock_->now().secondsSince1970 +
                              static_cast<double>(passkeySessionLifetime.count())};
    return adoptSession(session->value, "", expiresAt, std::move(stop));
}

void AuthService::signOut(std::stop_token stop, const std::function<void()>& forgotten) noexcept {
    // Built while the credential is held, so that it carries the token it ends.
    std::optional<HttpRequest> logout;
    try {
        logout = api_->jsonRequest("POST", "auth/logout");
    } catch (...) {
        // Offline by choice, or no credential: there is nothing to tell the server.
    }
    // Forgotten before the server is asked, which may take the request's whole timeout: a crash
    // meanwhile must not leave the next launch signed in.
    api_->forgetCredential();
    try {
        if (forgotten) {
            forgotten();
        }
        if (logout) {
            api_->sendPrepared(std::move(*logout), std::move(stop));
        }
    } catch (...) {
        // Signing out locally must not depend on the server.
    }
}

} // namespace lyrelle

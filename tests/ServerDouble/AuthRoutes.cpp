/*
 * Plays the sign-in endpoints as handlers that share one State through a shared_ptr, so they do
 * not depend on the AuthRoutes object itself. Pairing, passkey sign-in and addSession each put a
 * session into the same map, keyed by token; the other routes find the caller by looking up the
 * token from the request's cookie. Handlers and members lock the State's mutex before touching it,
 * and the helpers in the unnamed namespace take no lock. A running counter numbers sessions as
 * they open, which gives the session listing its order and its ids.
 */
#include "ServerDouble/AuthRoutes.hpp"

#include <algorithm>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace lyrelle::test {
namespace {

using nlohmann::json;

// Token from the Cookie header, or empty without one. When no ";" follows, find gives npos and the
// length becomes a huge number, which substr cuts to the end of the text; "lyrelle_session=abc"
// and "lyrelle_session=abc; x=1" both give "abc".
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

using Bytes = std::vector<std::uint8_t>;

// Restores the standard alphabet and the "=" padding that EVP_DecodeBlock expects. That call
// counts padding as decoded zero bytes, so they are taken off again: the 11 characters
// "AAECAwQF-_8" become 12 with one "=", decode to 9 bytes and are cut to 8. None when the decoder
// rejects the text.
std::optional<Bytes> base64URL(std::string text) {
    for (char& c : text) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (text.size() % 4 != 0) {
        text += '=';
    }
    Bytes out(text.size() / 4 * 3);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    out.resize(std::size_t(length) - padding);
    return out;
}

Bytes sha256(const Bytes& bytes) {
    Bytes digest(32);
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Checks a SHA-256 signature with a DER-encoded public key. A key that does not parse leaves a
// null pointer and gives false. EVP_DigestVerify can return 0 or a negative number on failure,
// hence the comparison with 1 instead of a plain truth test.
bool signatureVerifies(const Bytes& publicKey, const Bytes& message, const Bytes& signature) {
    // d2i_PUBKEY moves the pointer it is given past what it read, so it gets a copy of the
    // pointer.
    const unsigned char* der = publicKey.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &der, long(publicKey.size())),
                                                            &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

// Why a WebAuthn assertion does not verify, or none when it does.
template <class Passkeys>
std::optional<std::string> assertionRefusal(const std::string& body, const Passkeys& passkeys,
                                            const std::string& challenge) {
    // With exceptions turned off, unparsable text yields a discarded value, which is not an object
    // and so ends as "malformed".
    const json sent = json::parse(body, nullptr, false);
    if (!sent.is_object() || !sent.contains("response") || !sent["response"].contains("response")) {
        return "malformed";
    }
    const json& credential = sent["response"];
    const auto passkey = passkeys.find(credential.value("id", ""));
    if (passkey == passkeys.end()) {
        return "unknown credential";
    }
    const json& signed_ = credential["response"];
    const auto clientData = base64URL(signed_.value("clientDataJSON", ""));
    const auto authenticatorData = base64URL(signed_.value("authenticatorData", ""));
    const auto signature = base64URL(signed_.value("signature", ""));
    // A missing field decodes from an empty text to no bytes, so it passes the optional checks.
    // The size check catches that for the authenticator data and also guards the reads below: 32
    // bytes of relying party hash, one of flags and four of counter make 37.
    if (!clientData || !authenticatorData || !signature || authenticatorData->size() < 37) {
        return "malformed";
    }
    const json client = json::parse(*clientData, nullptr, false);
    // The challenge is compared as base64url text, so the client must echo it in the same form
    // that login/options sent.
    if (!client.is_object() || client.value("type", "") != "webauthn.get" ||
        client.value("challenge", "") != challenge || client.value("origin", "") != passkey->second.origin) {
        return "client data";
    }
    const Bytes rpIdHash =
        sha256(Bytes(passkey->second.relyingParty.begin(), passkey->second.relyingParty.end()));
    // The hash fills bytes 0 to 31, so byte 32 holds the flags; bit 0x04 says that the user was
    // verified, not merely present.
    if (!std::equal(rpIdHash.begin(), rpIdHash.end(), authenticatorData->begin()) ||
        ((*authenticatorData)[32] & 0x04) == 0) {
        return "authenticator data";
    }
    // The signature covers the raw authenticator data followed by the hash of the client data, in
    // this order. The hash is taken over the decoded bytes as received, since serialising the JSON
    // again could change them.
    Bytes message = *authenticatorData;
    const Bytes clientDataHash = sha256(*clientData);
    message.insert(message.end(), clientDataHash.begin(), clientDataHash.end());
    if (!signatureVerifies(passkey->second.publicKey, message, *signature)) {
        return "signature";
    }
    return std::nullopt;
}

// Now, as the server writes times: "2026-12-17T21:04:05Z".
std::string isoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// What a sign-in by `method` records of the request that opened the session.
SessionListing openedBy(const RecordedRequest& request, std::string method) {
    return {.method = std::move(method),
            .userAgent = request.header("User-Agent").value_or(""),
            .lastSeenAt = isoNow()};
}

// Empty when the account has no "id"; text that is not JSON throws.
std::string accountID(const std::string& user) {
    return json::parse(user).value("id", "");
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
        return Answer::json(200, json{{"authenticated", true},
                                      {"csrfToken", session->second.csrfToken},
                                      {"user", json::parse(session->second.user)}}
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
    server.on("POST", "/api/v1/auth/device/poll", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Approval is tested before collection, so polls before approval stay pending. The first
        // poll after it marks the pairing as collected and opens the session; later polls find the
        // mark and get "expired".
        if (!state->approved) {
            return Answer::json(200, R"({"status":"pending"})");
        }
        if (state->collected) {
            return Answer::json(200, R"({"status":"expired"})");
        }
        state->collected = true;
        state->sessions["sess-device"] = {"csrf-device", state->signInUser, openedBy(request, "device"),
                                          ++state->opened};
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
    server.on("POST", "/api/v1/auth/login/verify", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Without a registered passkey the body is not looked at and every request signs in.
        if (!state->passkeys.empty()) {
            if (const auto refusal = assertionRefusal(request.body, state->passkeys, state->challenge)) {
                return Answer::envelope(401, "invalid_assertion", "Assertion refused: " + *refusal);
            }
        }
        state->sessions["sess-passkey"] = {"csrf-passkey", state->signInUser, openedBy(request, "passkey"),
                                           ++state->opened};
        // The cookie name must match the one sessionCookie searches for, or later requests would
        // not be recognised.
        return Answer::json(200, R"({"ok":true})")
            .withHeader("Set-Cookie", "lyrelle_session=sess-passkey; Path=/; HttpOnly; SameSite=Lax");
    });
    server.on("POST", "/api/v1/auth/logout", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Erasing an unknown or empty token does nothing, so logging out twice is still answered
        // with success.
        state->sessions.erase(sessionCookie(request));
        return Answer::json(200, R"({"ok":true})");
    });
    // Takes no lock here because sessionsOf locks the mutex itself, and a std::mutex must not be
    // locked twice by one thread.
    server.on("GET", "/api/v1/me/sessions",
              [state](const RecordedRequest& request) { return sessionsOf(*state, request); });
}

void AuthRoutes::addSession(const std::string& token, const std::string& csrfToken,
                            std::optional<std::string> user, SessionListing info) {
    std::lock_guard lock(state_->mutex);
    // Adding a known token again replaces its session and gives it a new number, which moves it to
    // the end of the listing.
    state_->sessions[token] = {csrfToken, user.value_or(userJson), std::move(info), ++state_->opened};
}

void AuthRoutes::endSession(const std::string& token) {
    std::lock_guard lock(state_->mutex);
    state_->sessions.erase(token);
}

Answer AuthRoutes::sessionsAnswer(const RecordedRequest& request) const {
    return sessionsOf(*state_, request);
}

Answer AuthRoutes::sessionsOf(const State& state, const RecordedRequest& request) {
    std::lock_guard lock(state.mutex);
    const std::string token = sessionCookie(request);
    const auto caller = state.sessions.find(token);
    if (caller == state.sessions.end()) {
        return Answer::envelope(401, "unauthenticated", "Not signed in");
    }
    const std::string account = accountID(caller->second.user);
    std::vector<std::pair<std::uint64_t, json>> listed;
    for (const auto& [key, session] : state.sessions) {
        if (accountID(session.user) == account) {
            listed.emplace_back(session.number, json{{"id", "session-" + std::to_string(session.number)},
                                                     {"method", session.info.method},
                                                     {"userAgent", session.info.userAgent},
                                                     {"lastSeenAt", session.info.lastSeenAt},
                                                     {"current", key == token}});
        }
    }
    // The map runs in token order, so the opening order has to be restored. If "b" was opened
    // first and "a" second, the loop collects numbers 2 and 1, and sorting lists session-1 before
    // session-2. The projection compares only the numbers, never the JSON.
    std::ranges::sort(listed, {}, &std::pair<std::uint64_t, json>::first);
    json items = json::array();
    for (auto& [number, item] : listed) {
        items.push_back(std::move(item));
    }
    return Answer::json(200, json{{"items", std::move(items)}}.dump());
}

void AuthRoutes::setSignInUser(std::string user) {
    std::lock_guard lock(state_->mutex);
    state_->signInUser = std::move(user);
}

void AuthRoutes::registerPasskey(std::string credentialID, std::vector<std::uint8_t> publicKey,
                                 std::string relyingParty, std::string origin) {
    std::lock_guard lock(state_->mutex);
    state_->passkeys[std::move(credentialID)] = {std::move(publicKey), std::move(relyingParty),
                                                 std::move(origin)};
}

bool AuthRoutes::knows(const std::string& token) const {
    std::lock_guard lock(state_->mutex);
    return state_->sessions.contains(token);
}

std::optional<AuthRoutes::Caller> AuthRoutes::caller(const RecordedRequest& request) const {
    std::lock_guard lock(state_->mutex);
    const auto session = state_->sessions.find(sessionCookie(request));
    if (session == state_->sessions.end()) {
        return std::nullopt;
    }
    // An absent header is an empty optional, which equals no string, so it does not match even a
    // session whose token is empty.
    return Caller{.role = json::parse(session->second.user).value("role", ""),
                  .csrfMatches = request.header("X-CSRF-Token") == session->second.csrfToken};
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

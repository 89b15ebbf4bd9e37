/*
 * Runs AuthService through session checks, device pairing, passkey sign-in and sign-out against a
 * scripted server. A test calls makeClient first, since auth() dereferences the client it creates,
 * and then scripts the server's answers. Handlers and store hooks run in the middle of a flow,
 * which lets a test sign out or in at a chosen moment. Results are mostly judged by comparing what
 * the client holds with what the store holds. Pairing runs on a fake clock that the sleeper moves,
 * so long waits cost no real time.
 */
#include "Server/AuthService.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Server/TransportError.hpp"
#include "Server/UserAgent.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::AuthRoutes;
using test::RecordedRequest;
using test::ServerDouble;

// Must equal the user that AuthRoutes serves, because tests compare it with the account decoded
// from a session answer.
const Account ann{"u1", "ann@example.org", "Ann", "admin", true};

using test::apiErrorOf;

// Moves the fake clock instead of waiting; `onSleep` may act between polls.
class FakeSleeper final : public Sleeper {
public:
    // Keeps a reference, so the clock has to outlive the sleeper.
    explicit FakeSleeper(FakeClock& clock) : clock_(clock) {}

    // The hook runs before the clock moves and before the stop is read, so a stop requested inside
    // the hook already makes this same sleep return false.
    bool sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const override {
        sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
        if (onSleep) {
            onSleep(sleeps.size());
        }
        clock_.advance(duration);
        return !stop.stop_requested();
    }

    // Mutable because sleep() is const in the interface yet has to record its calls.
    mutable std::vector<std::chrono::seconds> sleeps;
    // Receives the number of sleeps recorded so far, the current one included: 1 during the first
    // sleep.
    std::function<void(std::size_t)> onSleep;

private:
    FakeClock& clock_;
};

// A memory store that can act, or hold its caller, right after a save or a clear, as a slow
// keyring or another thread might.
class HookedStore final : public CredentialStore {
public:
    explicit HookedStore(std::optional<Credential> initial) : inner_(std::move(initial)) {}
    std::optional<Credential> load() const override { return inner_.load(); }
    void save(const Credential& credential) override {
        inner_.save(credential);
        // The exchange empties the hook before it runs, so it fires for one save only and a save
        // made from inside it cannot re-enter it. A test must set it again for a further use.
        if (auto hook = std::exchange(afterSave, {})) {
            hook();
        }
    }
    // Being noexcept, this ends the program if a hook throws.
    void clear() noexcept override {
        inner_.clear();
        if (auto hook = std::exchange(afterClear, {})) {
            hook();
        }
    }

    // Runs on the saving thread, after the inner store has the credential but before save()
    // returns, so time spent here looks like a slow save to the caller.
    std::function<void()> afterSave;
    std::function<void()> afterClear;

private:
    MemoryCredentialStore inner_;
};

class AuthServiceTest : public ::testing::Test {
protected:
    // The account differs from `ann` in e-mail, name, role and ownership, so a comparison shows
    // whether a session check replaced it.
    Credential signedIn(std::string token = "tok", std::string csrf = "csrf-old") const {
        return Credential{server.baseURL(), std::move(token), std::move(csrf),
                          Account{"u1", "", "", "listener", false}, std::nullopt};
    }

    // May be called again within a test to start over with a new client and store. That destroys
    // the previous pair but leaves handlerRuns as it was.
    void makeClient(std::optional<Credential> stored) {
        auto hooked = std::make_unique<HookedStore>(std::move(stored));
        // Taken before the move, which empties `hooked`. The client owns the store from then on,
        // so this pointer is valid only as long as that client.
        store = hooked.get();
        client = std::make_unique<APIClient>(server.baseURL(), std::move(hooked), connectivity);
        client->setUnauthenticatedHandler([this] { ++handlerRuns; });
    }

    // Builds a new service on each call, so whatever lasts from one call to the next lives in the
    // client, the clock or the sleeper.
    AuthService auth() { return AuthService(*client, clock, sleeper); }

    std::vector<RecordedRequest> polls() const { return server.requestsTo("/api/v1/auth/device/poll"); }

    // The order of these members matters: routes needs the server and sleeper needs the clock at
    // construction. The client comes after the server and connectivity, so it is destroyed before
    // them.
    ServerDouble server;
    AuthRoutes routes{server};
    Connectivity connectivity;
    FakeClock clock;
    FakeSleeper sleeper{clock};
    HookedStore* store = nullptr;
    std::unique_ptr<APIClient> client;
    int handlerRuns = 0;
};

TEST_F(AuthServiceTest, RefreshWithoutCredentialSendsNothing) {
    makeClient(std::nullopt);
    EXPECT_EQ(apiErrorOf([&] { auth().refresh(); }), APIError::unauthenticated());
    // With no token there is nothing to ask the server. The error arises locally, and the handler
    // stays quiet because no session was rejected.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(AuthServiceTest, RefreshStoresTheNewCSRFTokenAndAccount) {
    makeClient(signedIn());
    routes.addSession("tok", "csrf-new");

    EXPECT_EQ(auth().refresh(), ann);

    // The session token stays the same; only the CSRF token and the account are taken from the
    // answer.
    Credential expected = signedIn("tok", "csrf-new");
    expected.account = ann;
    EXPECT_EQ(store->load(), expected);
    EXPECT_EQ(client->currentCredential(), expected);
    EXPECT_EQ(server.requestsTo("/api/v1/auth/session").at(0).header("Cookie"), "lyrelle_session=tok");
}

TEST_F(AuthServiceTest, AnIncompleteSessionCountsAsSignedOutAndLeavesTheCredential) {
    makeClient(signedIn());
    const std::string user = AuthRoutes::userJson;
    // Each body fails in one way: no CSRF token, no user, then both present but authenticated set
    // to false. Status 200 alone does not make a session.
    for (const std::string& body : {R"({"authenticated":true,"user":)" + user + "}",
                                    std::string(R"({"authenticated":true,"csrfToken":"c"})"),
                                    R"({"authenticated":false,"csrfToken":"c","user":)" + user + "}"}) {
        // The counter adds up across the loop, so it is reset to let 1 mean once for this body.
        handlerRuns = 0;
        server.on("GET", "/api/v1/auth/session", Answer::json(200, body));
        EXPECT_EQ(apiErrorOf([&] { auth().refresh(); }), APIError::unauthenticated()) << body;
        EXPECT_EQ(handlerRuns, 1) << body;
        EXPECT_EQ(store->load(), signedIn());
        EXPECT_EQ(client->currentCredential(), signedIn());
    }
}

TEST_F(AuthServiceTest, ASignOutDuringRefreshStaysSignedOut) {
    makeClient(signedIn());
    routes.addSession("tok", "csrf-new");
    // Runs while refresh() waits for its answer, so the credential disappears between the request
    // and the moment its result would be stored.
    server.on("GET", "/api/v1/auth/session", [this](const RecordedRequest&) {
        client->forgetCredential();
        return Answer::json(200, R"({"authenticated":true,"csrfToken":"c","user":)" +
                                     std::string(AuthRoutes::userJson) + "}");
    });
    // The answer is complete and valid, yet it must not bring the credential back. The handler
    // does not run, since the session was ended here and did not expire.
    EXPECT_EQ(apiErrorOf([&] { auth().refresh(); }), APIError::unauthenticated());
    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(store->load());
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(AuthServiceTest, ASignOutOrSignInDuringTheSaveOfRefreshComesAfterItAndWins) {
    makeClient(signedIn());
    routes.addSession("tok", "csrf-new");
    std::jthread other;
    // The hook runs inside save(), so the other thread starts while refresh() is still storing.
    // Joining it in the hook could deadlock, as the sign-out is expected to wait for that save;
    // the join therefore comes after refresh() returns.
    store->afterSave = [&] { other = std::jthread([this] { client->forgetCredential(); }); };
    auth().refresh();
    other.join();
    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(store->load());

    // The first half left the client signed out and used up the hook, so the sign-in case needs a
    // new pair.
    makeClient(signedIn());
    const Credential signedInAgain = signedIn("other", "csrf-other");
    store->afterSave = [&] { other = std::jthread([&] { client->adopt(signedInAgain); }); };
    auth().refresh();
    other.join();
    EXPECT_EQ(client->currentCredential(), signedInAgain);
    EXPECT_EQ(store->load(), signedInAgain);
}

TEST_F(AuthServiceTest, ASessionCheckEndingDuringASlowSignOutLeavesNothingStored) {
    makeClient(signedIn());
    routes.addSession("tok", "csrf-new");
    // `asked` reports that the check has reached the server, and `answer` lets the server reply.
    // Together they hold the check in flight for as long as the test needs.
    std::promise<void> asked;
    std::promise<void> answer;
    // A shared future can be copied, which keeps the handler copyable too. The handler may serve
    // one request only, because a second set_value() on `asked` would throw.
    server.on("GET", "/api/v1/auth/session",
              [&, answered = answer.get_future().share()](const RecordedRequest&) {
                  asked.set_value();
                  answered.wait();
                  return Answer::json(200, R"({"authenticated":true,"csrfToken":"csrf-new","user":)" +
                                               std::string(AuthRoutes::userJson) + "}");
              });
    // Either outcome of the check is acceptable here. The error is caught because an exception
    // leaving the thread would end the program.
    std::jthread check([&] {
        try {
            auth().refresh();
        } catch (const APIError&) {
        }
    });
    // Signing out only after this point ensures that the check went out while the credential still
    // existed.
    asked.get_future().wait();

    // The sign-out has cleared the store and is slow to return; the check's answer arrives then. A
    // save of the check in this window would outlive the sign-out, so the store waits for one, but
    // only briefly: a correct client makes the check wait for the sign-out instead.
    std::promise<void> saved;
    store->afterSave = [&] { saved.set_value(); };
    // Runs inside the sign-out's clear(): it releases the check's answer, then holds the sign-out
    // open. In the expected order no save arrives and the wait lasts its full 300 ms.
    store->afterClear = [&] {
        answer.set_value();
        saved.get_future().wait_for(300ms);
    };
    auth().signOut();
    check.join();

    EXPECT_FALSE(client->currentCredential());
    EXPECT_FALSE(store->load());
}

TEST_F(AuthServiceTest, AFailedAdoptionLeavesASignInThatFinishedMeanwhile) {
    makeClient(std::nullopt);
    const Credential signedInMeanwhile = signedIn("other", "csrf-other");
    // Another sign-in completes before the server refuses the token "rejected". The 401 concerns
    // that token alone, so cleaning up after it must not remove the newer credential.
    server.on("GET", "/api/v1/auth/session", [&](const RecordedRequest&) {
        client->adopt(signedInMeanwhile);
        return Answer::empty(401);
    });
    EXPECT_EQ(apiErrorOf([&] { auth().adoptSession("rejected", "c", std::nullopt); }),
              APIError::unauthenticated());
    EXPECT_EQ(client->currentCredential(), signedInMeanwhile);
    EXPECT_EQ(store->load(), signedInMeanwhile);
}

TEST_F(AuthServiceTest, AdoptSessionWhoseCheckFailsLeavesNoCredential) {
    makeClient(std::nullopt);
    EXPECT_EQ(apiErrorOf([&] { auth().adoptSession("unknown", "c", std::nullopt); }),
              APIError::unauthenticated());
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(client->currentCredential());

    // A server fault is reported as it is, not as a refused session, but it leaves just as little
    // behind as the unknown token above.
    server.on("GET", "/api/v1/auth/session", Answer::envelope(500, "boom", "Broken"));
    EXPECT_EQ(apiErrorOf([&] { auth().adoptSession("tok", "c", std::nullopt); }),
              APIError::http(500, "boom", "Broken"));
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(client->currentCredential());
}

TEST_F(AuthServiceTest, StartDeviceLinkSendsTheComputerNameWithoutCredential) {
    // Signed in on purpose: the missing Cookie and CSRF headers below then show that they were
    // left out, not that there was nothing to send.
    makeClient(signedIn());
    const WireDeviceStart start = auth().startDeviceLink();
    EXPECT_EQ(start.deviceCode, "dev-1");
    EXPECT_EQ(start.verificationUrl, server.baseURL() + "pair");

    const RecordedRequest sent = server.requestsTo("/api/v1/auth/device/start").at(0);
    EXPECT_EQ(Json::parse(sent.body), (Json{{"deviceName", UserAgent::computerName()}}));
    EXPECT_FALSE(sent.header("Cookie"));
    EXPECT_FALSE(sent.header("X-CSRF-Token"));
}

TEST_F(AuthServiceTest, StartDeviceLinkHandsOnAVerificationURLThatIsNotWeb) {
    // Whether it may be opened is the caller's decision; the code still works without the page.
    makeClient(std::nullopt);
    for (const std::string_view url : {"file:///etc/passwd", "javascript:alert(1)", "pair"}) {
        server.on("POST", "/api/v1/auth/device/start",
                  Answer::json(200, Json{{"deviceCode", "d"},
                                         {"userCode", "u"},
                                         {"verificationUrl", std::string(url)},
                                         {"expiresIn", 60},
                                         {"interval", 5}}
                                        .dump()));
        EXPECT_EQ(auth().startDeviceLink().verificationUrl, url);
    }
}

TEST_F(AuthServiceTest, PollAdoptsOnlyAnApprovalWithBothTokens) {
    makeClient(std::nullopt);
    const WireDeviceStart start{"dev-1", "u", "https://x/", 600, 5};
    // In turn: still pending, a status in the wrong letter case despite both tokens, and an
    // approval without its CSRF token. Each yields no account and stores nothing.
    for (const char* body :
         {R"({"status":"pending"})", R"({"status":"Approved","sessionToken":"s","csrfToken":"c"})",
          R"({"status":"approved","sessionToken":"sess-device"})"}) {
        server.on("POST", "/api/v1/auth/device/poll", Answer::json(200, body));
        EXPECT_FALSE(auth().pollDeviceLink(start)) << body;
        EXPECT_FALSE(store->load());
    }
    EXPECT_EQ(Json::parse(polls().at(0).body), (Json{{"deviceCode", "dev-1"}}));

    // Constructing the routes again puts their own poll handler back in place of the fixed answers
    // from the loop.
    AuthRoutes fresh(server);
    fresh.approvePairing();
    EXPECT_EQ(auth().pollDeviceLink(start), ann);
    const Credential expected{server.baseURL(), "sess-device", "csrf-device", ann,
                              parseISO("2027-01-15T00:00:00.000Z")};
    EXPECT_EQ(store->load(), expected);
    EXPECT_EQ(client->currentCredential(), expected);
}

TEST_F(AuthServiceTest, AwaitDeviceLinkExpiresWithoutPollingWhenNoTimeIsLeft) {
    makeClient(std::nullopt);
    const APIError expired = APIError::http(410, "expired", "The pairing request has expired");
    EXPECT_EQ(apiErrorOf([&] { auth().awaitDeviceLink({"dev-1", "u", "https://x/", 0, 5}); }), expired);
    EXPECT_TRUE(polls().empty());
    // A negative lifetime, however large, is no time left; its arithmetic must not overflow.
    for (const std::int64_t expiresIn : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min() + 1}) {
        EXPECT_EQ(apiErrorOf([&] {
                      auth().awaitDeviceLink({"dev-1", "u", "https://x/", expiresIn, 5});
                  }),
                  expired);
        EXPECT_TRUE(polls().empty()) << expiresIn;
    }

    // The deadline is checked before each poll: polls at 0 s and 5 s, expiry after the second sleep.
    EXPECT_EQ(apiErrorOf([&] { auth().awaitDeviceLink({"dev-1", "u", "https://x/", 10, 5}); }), expired);
    // At 10 s the elapsed time equals the lifetime, which already counts as expired, so no third
    // poll goes out.
    EXPECT_EQ(polls().size(), 2u);
}

TEST_F(AuthServiceTest, AwaitDeviceLinkSleepsTheIntervalButAtLeastOneSecond) {
    makeClient(std::nullopt);
    // Pairs of the interval sent by the server and the pause expected. Zero and -3 are raised to
    // one second, as they would otherwise make the loop poll without rest; 5 is kept.
    for (const auto& [interval, pause] : {std::pair{0, 1s}, std::pair{-3, 1s}, std::pair{5, 5s}}) {
        AuthRoutes fresh(server);
        // The hook's count is the size of this list, so it must start empty for 2 to mean the
        // second sleep of this round.
        sleeper.sleeps.clear();
        sleeper.onSleep = [&](std::size_t count) {
            // The first two polls find the pairing pending, the approval lands during the second
            // sleep and the third poll ends the wait. That gives exactly two pauses.
            if (count == 2) {
                fresh.approvePairing();
            }
        };
        EXPECT_EQ(auth().awaitDeviceLink({"dev-1", "u", "https://x/", 600, interval}), ann);
        EXPECT_EQ(sleeper.sleeps, (std::vector<std::chrono::seconds>{pause, pause})) << interval;
        // Each round has to start signed out, as the first did.
        client->forgetCredential();
    }
}

TEST_F(AuthServiceTest, AwaitDeviceLinkPollsThroughOfflineAndStopsOnOtherErrors) {
    makeClient(std::nullopt);
    connectivity.setForcedOffline(true);
    sleeper.onSleep = [&](std::size_t count) {
        connectivity.setForcedOffline(false);
        // Installed during the first sleep only; doing it on each sleep would start the sequence
        // again and never reach the 403.
        if (count == 1) {
            server.onSequence("POST", "/api/v1/auth/device/poll",
                              {Answer::empty(503), Answer::envelope(502, "bad", "gateway"),
                               Answer::json(200, R"({"status":"pending"})"),
                               Answer::envelope(403, "denied", "Refused")});
        }
    };
    EXPECT_EQ(apiErrorOf([&] {
                  auth().awaitDeviceLink({"dev-1", "u", "https://x/", 600, 5});
              }),
              APIError::http(403, "denied", "Refused"));
    // The first attempt fails offline and never reaches the server. The 503, the 502 and the
    // pending answer are each followed by another sleep, and the 403 ends the wait: four requests
    // and four sleeps.
    EXPECT_EQ(polls().size(), 4u);
    EXPECT_EQ(sleeper.sleeps.size(), 4u);

    // A 429 is not taken as a hint to poll more slowly; it ends the wait like the 403. Had polling
    // gone on, the result would have been the 410 for expiry.
    server.on("POST", "/api/v1/auth/device/poll", Answer::envelope(429, "slow_down", "Too many"));
    EXPECT_EQ(apiErrorOf([&] {
                  auth().awaitDeviceLink({"dev-1", "u", "https://x/", 600, 5});
              }).status(),
              429);
}

TEST_F(AuthServiceTest, CancellingAwaitDeviceLinkEndsItBeforeOrDuringASleep) {
    makeClient(std::nullopt);
    std::stop_source stop;
    // The stop comes during the first sleep, after one poll, and must prevent a second.
    sleeper.onSleep = [&](std::size_t) { stop.request_stop(); };
    EXPECT_THROW(auth().awaitDeviceLink({"dev-1", "u", "https://x/", 600, 5}, stop.get_token()),
                 CancelledError);
    EXPECT_EQ(polls().size(), 1u);

    // The real sleeper wakes as soon as the stop comes.
    std::stop_source live;
    // The 50 ms give the first poll time to go out, so that the stop falls into the 300 s pause
    // after it. Without an early wake-up the test would hang there for five minutes.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(50ms);
        live.request_stop();
    });
    EXPECT_THROW(
        AuthService(*client).awaitDeviceLink({"dev-1", "u", "https://x/", 600, 300}, live.get_token()),
        CancelledError);
    // One poll from each of the two cancelled waits.
    EXPECT_EQ(polls().size(), 2u);
}

TEST_F(AuthServiceTest, PasskeyChallengeDecodesTheChallengeAndChecksTheRelyingParty) {
    makeClient(std::nullopt);
    // The last two bytes, FB FF, encode to "-_8", which holds both characters that base64url has
    // in place of + and /. The text is accepted with and without padding.
    const Bytes bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFB, 0xFF};
    routes.setChallenge("AAECAwQF-_8", std::nullopt);
    // The challenge named no relying party, so the server's own host is used.
    EXPECT_EQ(auth().passkeyChallenge(), (PasskeyChallenge{"ch-1", bytes, "127.0.0.1"}));
    routes.setChallenge("AAECAwQF-_8=", "127.0.0.1");
    EXPECT_EQ(auth().passkeyChallenge(), (PasskeyChallenge{"ch-1", bytes, "127.0.0.1"}));
    EXPECT_EQ(server.requestsTo("/api/v1/auth/login/options").at(0).body, "{}");

    // In turn: a character outside the alphabet, the plain base64 alphabet, an empty relying
    // party, a foreign host, a mere ending of the address, and the address with a leading dot.
    // "0.0.1" would pass a check that only compared endings, as is usual for domain names.
    for (const auto& [challenge, rpId] :
         {std::pair<std::string, std::optional<std::string>>{"AA*A", std::nullopt},
          {"AAECAwQF+/8", std::nullopt},
          {"AAEC", ""},
          {"AAEC", "bank.example"},
          {"AAEC", "0.0.1"},
          {"AAEC", ".127.0.0.1"}}) {
        routes.setChallenge(challenge, rpId);
        EXPECT_EQ(apiErrorOf([&] { auth().passkeyChallenge(); }), APIError::invalidResponse())
            << challenge << " " << rpId.value_or("(none)");
    }
}

TEST_F(AuthServiceTest, VerifyBodyCarriesTheAssertionInBase64URL) {
    const PasskeyChallenge challenge{"ch-1", {1, 2}, "127.0.0.1"};
    PasskeyAssertion assertion{{0xFB, 0xFF}, {'{', '}'}, {0, 1, 2, 3}, {0xFF}, std::nullopt};
    // Binary fields are base64url without padding: FB FF gives "-_8", the two bytes of "{}" give
    // "e30" and FF gives "_w". The whole object is compared, so a missing user handle must leave
    // its key out and not send null.
    const Json expected = {
        {"challengeId", "ch-1"},
        {"response",
         {{"id", "-_8"},
          {"rawId", "-_8"},
          {"type", "public-key"},
          {"response", {{"clientDataJSON", "e30"}, {"authenticatorData", "AAECAw"}, {"signature", "_w"}}},
          {"clientExtensionResults", Json::object()},
          {"authenticatorAttachment", "platform"}}},
    };
    EXPECT_EQ(AuthService::verifyBody(challenge, assertion), expected);
    assertion.userHandle = Bytes{'u', '1'};
    EXPECT_EQ(AuthService::verifyBody(challenge, assertion)["response"]["response"]["userHandle"], "dTE");
}

// The assertion's bytes are arbitrary, because the tests using this fixture script the server's
// verdict themselves.
class PasskeyVerifyTest : public AuthServiceTest {
protected:
    const PasskeyChallenge challenge{"ch-1", {1, 2, 3}, "127.0.0.1"};
    const PasskeyAssertion assertion{{1, 2, 3, 4}, {'{', '}'}, {5}, {6, 7}, Bytes{'u'}};
};

TEST_F(PasskeyVerifyTest, AdoptsTheSessionCookieForThirtyDaysThenChecksIt) {
    // Starts with an older session, to show that the new one replaces it and that its cookie is
    // not sent along with the assertion.
    makeClient(signedIn("old", "csrf-old"));
    server.on("POST", "/api/v1/auth/login/verify", [&](const RecordedRequest&) {
        // The session exists only once the assertion is accepted, so a session check sent any
        // earlier would fail.
        routes.addSession("sess-passkey", "csrf-passkey");
        // The cookie for a foreign domain has the right name and comes before the usable one, so
        // picking the first match by name would adopt "stolen".
        return Answer::json(200, "{}")
            .withHeader("Set-Cookie", "theme=dark; Path=/")
            .withHeader("Set-Cookie", "lyrelle_session=stolen; Domain=bank.example")
            .withHeader("Set-Cookie", "lyrelle_session=sess-passkey; Path=/; HttpOnly");
    });

    EXPECT_EQ(auth().passkeyVerify(challenge, assertion), ann);

    // The verify answer holds neither CSRF token nor account; both come from the session check
    // that follows. The lifetime is 30 days of 86,400 seconds, and it can be compared exactly
    // because no sleep moves the fake clock.
    const Credential expected{server.baseURL(), "sess-passkey", "csrf-passkey", ann,
                              Timestamp{clock.now().secondsSince1970 + 2'592'000}};
    EXPECT_EQ(store->load(), expected);
    EXPECT_EQ(client->currentCredential(), expected);
    const RecordedRequest sent = server.requestsTo("/api/v1/auth/login/verify").at(0);
    EXPECT_EQ(Json::parse(sent.body), AuthService::verifyBody(challenge, assertion));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_FALSE(sent.header("Cookie"));
    EXPECT_FALSE(sent.header("X-CSRF-Token"));
}

TEST_F(PasskeyVerifyTest, RefusesAnAnswerWithoutAUsableSessionCookie) {
    makeClient(std::nullopt);
    // In turn: another name, an empty value, a foreign domain and two narrower paths. Even /api/v1
    // is refused, although the auth routes lie below it.
    for (const char* cookie : {"other=1", "lyrelle_session=", "lyrelle_session=x; Domain=bank.example",
                               "lyrelle_session=x; Path=/elsewhere", "lyrelle_session=x; Path=/api/v1"}) {
        server.on("POST", "/api/v1/auth/login/verify",
                  Answer::json(200, "{}").withHeader("Set-Cookie", cookie));
        EXPECT_EQ(apiErrorOf([&] { auth().passkeyVerify(challenge, assertion); }),
                  APIError::invalidResponse())
            << cookie;
    }
    EXPECT_FALSE(store->load());
}

TEST_F(PasskeyVerifyTest, ARefusalIsAnOrdinaryErrorThatLeavesTheSessionAlone) {
    makeClient(signedIn());
    // This 401 judges the assertion, not the stored session. It therefore keeps the server's code
    // and message, does not run the handler and leaves the credential in place.
    server.on("POST", "/api/v1/auth/login/verify", Answer::envelope(401, "bad_assertion", "Not this key"));
    EXPECT_EQ(apiErrorOf([&] { auth().passkeyVerify(challenge, assertion); }),
              APIError::http(401, "bad_assertion", "Not this key"));
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_EQ(client->currentCredential(), signedIn());

    // A 503 is reported in the same way as having no connection.
    server.on("POST", "/api/v1/auth/login/verify", Answer::empty(503));
    EXPECT_EQ(apiErrorOf([&] { auth().passkeyVerify(challenge, assertion); }), APIError::offline());

    // Drops the earlier requests, so that a count of zero proves nothing was sent while offline.
    server.clearRequests();
    connectivity.setForcedOffline(true);
    EXPECT_EQ(apiErrorOf([&] { auth().passkeyVerify(challenge, assertion); }), APIError::offline());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AuthServiceTest, SignOutEndsTheSessionAndForgetsTheCredential) {
    makeClient(signedIn());
    routes.addSession("tok", "csrf-old");
    auth().signOut();
    EXPECT_FALSE(routes.knows("tok"));
    EXPECT_EQ(server.requestsTo("/api/v1/auth/logout").at(0).header("X-CSRF-Token"), "csrf-old");
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(client->currentCredential());
}

// The server may take the logout's whole timeout to answer: a crash meanwhile must not leave the next
// launch signed in. The credential is gone before the logout goes out, and the logout carries it.
TEST_F(AuthServiceTest, SignOutForgetsTheCredentialBeforeTheServerHearsOfIt) {
    makeClient(signedIn());
    // Both start out filled, so finding them empty proves that the handler ran and saw no
    // credential.
    std::optional<Credential> storedMeanwhile = signedIn();
    std::optional<Credential> heldMeanwhile = signedIn();
    server.on("POST", "/api/v1/auth/logout", [&](const RecordedRequest&) {
        storedMeanwhile = store->load();
        heldMeanwhile = client->currentCredential();
        return Answer::json(200, R"({"ok":true})");
    });
    auth().signOut();
    const auto logout = server.requestsTo("/api/v1/auth/logout");
    // An assertion that ends the test, since indexing an empty list below would be undefined
    // behaviour.
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_FALSE(storedMeanwhile);
    EXPECT_FALSE(heldMeanwhile);
    EXPECT_EQ(logout[0].header("Cookie"), "lyrelle_session=tok");
    EXPECT_EQ(logout[0].header("X-CSRF-Token"), "csrf-old");
}

TEST_F(AuthServiceTest, SignOutForgetsTheCredentialWhateverTheServerDoes) {
    makeClient(signedIn());
    // Offline, the logout cannot be sent at all, but the local credential must still go.
    connectivity.setForcedOffline(true);
    auth().signOut();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(client->currentCredential());

    connectivity.setForcedOffline(false);
    // The first sign-out emptied the store, so the refused logout needs a new signed-in client.
    makeClient(signedIn());
    server.on("POST", "/api/v1/auth/logout", Answer::envelope(401, std::nullopt, std::nullopt));
    auth().signOut();
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(client->currentCredential());
    // Covers both sign-outs, as makeClient does not reset the counter.
    EXPECT_EQ(handlerRuns, 0) << "a session signed out here has not expired";
}

} // namespace
} // namespace lyrelle

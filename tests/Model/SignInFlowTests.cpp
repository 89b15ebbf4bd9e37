/*
 * Drives the model's sign-in and sign-out against a server double: pairing through the browser, a
 * passkey held by a software key, a change of account and the logout. A test first calls
 * startModel, which waits for the signed-out or ready phase, then arranges the server's answers,
 * starts a flow and waits for its end before it asserts. Time in a pairing moves by hand: the flow
 * sleeps between polls until sleeper.release(), so an answer must be in place before the release
 * that leads to its poll. Table tests reuse one model and one server for their rows, so what a row
 * leaves behind reaches the next.
 */
#include "Base/Base64URL.hpp"
#include "Model/ModelFixture.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Model/ServerURLRule.hpp"
#include "Server/APIClient.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Session/LibrarySession.hpp"

#include <QCoreApplication>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;
using namespace std::chrono_literals;

// Both flows report an offline start with this same text, so their tables share it.
const QString unreachable = QStringLiteral("Le serveur est injoignable. Vérifiez votre connexion.");

// A signed-out model (or one whose stored credential opens the account "u1") over the server
// double, whose passkey sign-in verifies the software key's signatures.
class SignInFlowTest : public test::ModelFixture {
protected:
    SignInFlowTest() {
        // An hour outlasts the tests, so no toast runs out while one of them waits.
        timings.toast = timings.errorToast = 1h;
        routes.addCatalogue(1, 1, 2);
        // Data and music both go under the temporary folder, which keeps a test away from the
        // user's own library.
        defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString(folder.path().string()));
        defaults.setString(QStringLiteral("LyrelleLibraryRoot"),
                           QString::fromStdString((folder / "Music").string()));
        const std::string base = server.baseURL();
        const auto passkey =
            authenticator.addPasskey("127.0.0.1", {0xC1, 0xFF}, Bytes{'u', '1'}, "ann", "Ann");
        auth.registerPasskey(base64URLEncode(passkey.credentialID), passkey.publicKey, "127.0.0.1",
                             base.substr(0, base.size() - 1));
    }
    // The model belongs to the base class and would outlive auth and routes, which are destroyed
    // first. It is reset here so that it stops using the server before the routes are released.
    ~SignInFlowTest() override {
        model.reset();
        routes.release();
    }

    // Builds the model and runs its start-up; with `signedIn` the stored credential of "u1" opens.
    void startModel(bool signedIn) {
        auto store = std::make_unique<MemoryCredentialStore>();
        if (signedIn) {
            // The server must know the same token as the stored credential, or start-up would
            // present a session it does not recognise.
            auth.addSession("sess-1", "csrf-1");
            store->save(Credential{.serverURL = server.baseURL(),
                                   .sessionToken = "sess-1",
                                   .csrfToken = "csrf-1",
                                   .account = Account{.id = "u1", .role = "listener"},
                                   .expiresAt = std::nullopt});
        }
        // Taken before the move below empties store; the object itself stays where it is when its
        // ownership passes on.
        credentials = store.get();
        build(std::move(store));
        start();
        waitUntil([&] { return model->phase() == (signedIn ? Phase::ready : Phase::signedOut); }, "start-up");
        if (signedIn) {
            // Ready comes before the first sync is over. Without this wait, a sync still running
            // could add requests to a count that a test takes next.
            waitUntil([&] { return model->lastSync().has_value() && !model->syncing(); }, "the first sync");
        }
    }

    // Returns after success, failure and cancelling alike, so callers must check the error and the
    // phase themselves.
    void awaitEnd(const char* what) {
        waitUntil([&] { return !model->signingIn(); }, what);
    }

    // Starts a pairing and waits until it sleeps after its first poll, its code on screen.
    void startPairing() {
        model->signInWithBrowser();
        EXPECT_TRUE(model->signingIn());
        sleeper.awaitSleep();
        waitUntil([&] { return model->deviceLink().has_value(); }, "the code shows");
    }

    std::size_t syncRequests() const {
        return server.requestsTo(std::string(test::SyncRoutes::syncPath)).size();
    }

    test::AuthRoutes auth{server};
    test::SyncRoutes routes{server};
    // Not owned: a view into the store handed to the model, null until startModel and valid as
    // long as that store lives.
    MemoryCredentialStore* credentials = nullptr;
};

TEST_F(SignInFlowTest, APairingApprovedInTheBrowserOpensTheLibrary) {
    startModel(false);
    startPairing();
    EXPECT_EQ(model->deviceLink()->userCode, "WXYZ-1234");
    // The server is on this computer: its plain http page may open.
    EXPECT_EQ(openedURLs, QList<QUrl>{QUrl(QString::fromStdString(server.baseURL() + "pair"))});

    // The first poll has already been answered "not yet" and the flow is asleep. The approval is
    // therefore seen by the poll that follows the release.
    auth.approvePairing();
    sleeper.release();
    // Both conditions are needed, because the phase can turn ready while the flow itself is still
    // finishing.
    waitUntil([&] { return model->phase() == Phase::ready && !model->signingIn(); }, "the library opens");
    EXPECT_FALSE(model->deviceLink());
    EXPECT_FALSE(model->signInError());
    EXPECT_EQ(model->account()->id, "u1");
    EXPECT_EQ(credentials->load()->sessionToken, "sess-device");
}

TEST_F(SignInFlowTest, PairingFailuresShowTheirTextAndClearTheCode) {
    startModel(false);
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString text;
    };
    // Statuses 403, 410 and 429 each have a fixed text, and the server's own message is dropped.
    // 500 falls through to the general text, which ends with that message: "Panne". The rows do
    // not restore the poll route; each one replaces the answer of the row before.
    const Row rows[] = {
        {"offline at the start", [&] { model->connectivity().setForcedOffline(true); }, unreachable},
        {"refused in the browser",
         [&] { server.on("POST", "/api/v1/auth/device/poll", test::Answer::envelope(403, "denied", "Non")); },
         QStringLiteral("La demande a été refusée dans le navigateur.")},
        {"expired on the server",
         [&] {
             server.on("POST", "/api/v1/auth/device/poll",
                       test::Answer::envelope(410, "expired", "Trop tard"));
         },
         QStringLiteral("Le code a expiré. Recommencez.")},
        {"too many attempts",
         [&] {
             server.on("POST", "/api/v1/auth/device/poll",
                       test::Answer::envelope(429, "slow_down", "Doucement"));
         },
         QStringLiteral("Trop de tentatives. Réessayez dans quelques minutes.")},
        {"another failure",
         [&] { server.on("POST", "/api/v1/auth/device/poll", test::Answer::envelope(500, "boom", "Panne")); },
         QStringLiteral("La connexion a échoué : Panne")},
    };
    for (const Row& row : rows) {
        row.arrange();
        model->signInWithBrowser();
        // No release is needed: the first poll comes before the first sleep, so its failure ends
        // the flow at once.
        awaitEnd(row.name);
        model->connectivity().setForcedOffline(false);
        EXPECT_EQ(model->signInError(), row.text) << row.name;
        EXPECT_FALSE(model->deviceLink()) << row.name;
        EXPECT_EQ(model->phase(), Phase::signedOut) << row.name;
    }
    // The next flow starts without the last text.
    model->signInWithBrowser();
    // Read before awaitEnd, because the poll route still answers 500 and this flow will end with
    // the same text again.
    EXPECT_FALSE(model->signInError());
    awaitEnd("the last flow");
}

TEST_F(SignInFlowTest, APairingExpiresByItsOwnDeadlineAndLivesThroughAnUnreachableServer) {
    startModel(false);
    // With 10 s to live and a poll every 5 s, the pairing sleeps twice before its deadline.
    server.on("POST", "/api/v1/auth/device/start",
              test::Answer::json(200,
                                 R"({"deviceCode":"dev-1","userCode":"C","verificationUrl":"https://x.org/",)"
                                 R"("expiresIn":10,"interval":5})"));
    startPairing();
    sleeper.release(); // 5 s: the second poll
    sleeper.release(); // 10 s: the deadline, though the server never answered 410
    awaitEnd("the deadline");
    EXPECT_EQ(model->signInError(), QStringLiteral("Le code a expiré. Recommencez."));

    // Unreachable for two polls, then approved: the pairing goes on.
    const test::AuthRoutes usual{server};
    server.on("POST", "/api/v1/auth/device/poll", test::Answer::empty(503));
    server.clearRequests();
    startPairing();
    sleeper.release();
    // Makes sure the second poll has had its 503 before the routes change. Otherwise it could meet
    // the approval, and the count below would be 2.
    sleeper.awaitSleep();
    // Registers the poll route afresh in place of the 503, and the approval is given to this
    // object because its routes now answer.
    test::AuthRoutes approving(server);
    approving.approvePairing();
    sleeper.release();
    waitUntil([&] { return model->phase() == Phase::ready && !model->signingIn(); }, "the library opens");
    EXPECT_FALSE(model->signInError());
    // Counted since clearRequests(): 503 before the first sleep, 503 after the first release,
    // approved after the second.
    EXPECT_EQ(server.requestsTo("/api/v1/auth/device/poll").size(), 3u);
}

TEST_F(SignInFlowTest, CancellingThePairingShowsNothing) {
    startModel(false);
    startPairing();
    model->cancelSignIn();
    awaitEnd("the cancel");
    // Cancelling is the user's choice and not a failure, so there is no text to show.
    EXPECT_FALSE(model->signInError());
    EXPECT_FALSE(model->deviceLink());
    EXPECT_EQ(model->phase(), Phase::signedOut);
}

TEST_F(SignInFlowTest, AnUnsafeVerificationPageIsShownButNeverOpened) {
    startModel(false);
    // The server double is local: a plain http page elsewhere still travels the internet in clear.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "vnc://host",
                            "http://music.example.org/pair", "pas une adresse"}) {
        server.on("POST", "/api/v1/auth/device/start",
                  test::Answer::json(200, Json{{"deviceCode", "dev-1"},
                                               {"userCode", "C"},
                                               {"verificationUrl", url},
                                               {"expiresIn", 600},
                                               {"interval", 5}}
                                              .dump()));
        startPairing();
        EXPECT_EQ(model->deviceLink()->verificationUrl, url);
        // The list is not emptied between rounds, so this also covers the pages of the rounds
        // before.
        EXPECT_TRUE(openedURLs.isEmpty()) << url;
        // The last page's pairing is left asleep for the approval after the loop, so this entry
        // must stay last in the list. The string_view compares the text, where two const char*
        // would compare addresses.
        if (std::string_view(url) != "pas une adresse") {
            model->cancelSignIn();
            awaitEnd(url);
        }
    }
    // The code typed by hand still completes the pairing.
    auth.approvePairing();
    sleeper.release();
    waitUntil([&] { return model->phase() == Phase::ready && !model->signingIn(); }, "the library opens");
}

TEST(VerificationURLRuleTest, OpensHttpsAndPlainHttpOnlyForALocalPageOfALocalServer) {
    struct Row {
        const char* page;
        const char* server;
        bool opens;
    };
    for (const Row& row : {Row{"https://music.example.org/pair", "https://music.example.org/", true},
                           Row{"https://elsewhere.example/pair", "http://192.168.1.5:8080/", true},
                           Row{"http://192.168.1.5:8080/pair", "http://192.168.1.5:8080/", true},
                           Row{"http://music.example.org/pair", "https://music.example.org/", false},
                           Row{"http://music.example.org/pair", "http://192.168.1.5:8080/", false},
                           Row{"http://192.168.1.5:8080/pair", "https://music.example.org/", false},
                           Row{"http://[::1]:8080/pair", "http://127.0.0.1/", true},
                           Row{"file:///etc/passwd", "http://127.0.0.1/", false},
                           Row{"ftp://127.0.0.1/pair", "http://127.0.0.1/", false},
                           Row{"https:pair", "https://music.example.org/", false}}) {
        EXPECT_EQ(mayOpenVerificationURL(row.page, row.server), row.opens)
            << row.page << " for " << row.server;
    }
}

TEST_F(SignInFlowTest, APasskeySignedByTheKeyOpensTheLibrary) {
    startModel(false);
    model->signInWithPasskey();
    waitUntil([&] { return model->phase() == Phase::ready && !model->signingIn(); }, "the library opens");
    EXPECT_FALSE(model->signInError());
    EXPECT_EQ(model->account()->id, "u1");
    EXPECT_EQ(credentials->load()->sessionToken, "sess-passkey");
    // The prompt that guides the user at the key must be put away once the flow is over.
    EXPECT_EQ(model->passkeys().prompt(), PasskeySignIn::Prompt::none);
}

TEST_F(SignInFlowTest, PasskeyFailuresShowTheirText) {
    startModel(false);
    struct Row {
        const char* name;
        std::function<void()> arrange;
        // What the user does while the flow runs.
        std::function<void()> meanwhile;
        std::optional<QString> text;
    };
    const auto nothing = [] {};
    // Order matters: the third row replaces the passkey the server knows and the fourth the verify
    // answer, and neither is undone. Only the offline state and the held touch are reset after
    // each row.
    const Row rows[] = {
        {"offline", [&] { model->connectivity().setForcedOffline(true); }, nothing, unreachable},
        {"cancelled at the key", [&] { authenticator.setTouchHeld(true); },
         [&] {
             // The held touch keeps the key waiting, so the flow is sure to reach this prompt.
             // Cancelling earlier would test a different moment.
             waitUntil([&] { return model->passkeys().prompt() == PasskeySignIn::Prompt::touchKey; },
                       "touch");
             model->passkeys().cancel();
         },
         std::nullopt},
        {"a key the server does not know",
         // The server now knows another passkey only.
         [&] { test::AuthRoutes(server).registerPasskey("other", {}, "127.0.0.1", ""); }, nothing,
         QStringLiteral("Connexion refusée : cette clé d’accès n’est pas reconnue.")},
        {"a server failure with its message",
         [&] {
             server.on("POST", "/api/v1/auth/login/verify",
                       test::Answer::envelope(500, "boom", "Panne du serveur"));
         },
         nothing, QStringLiteral("La connexion par clé d’accès a échoué : Panne du serveur")},
    };
    for (const Row& row : rows) {
        row.arrange();
        model->signInWithPasskey();
        row.meanwhile();
        awaitEnd(row.name);
        model->connectivity().setForcedOffline(false);
        authenticator.setTouchHeld(false);
        EXPECT_EQ(model->signInError(), row.text) << row.name;
        EXPECT_EQ(model->phase(), Phase::signedOut) << row.name;
    }
}

TEST_F(SignInFlowTest, TheSameAccountAgainKeepsItsSessionAndSyncs) {
    startModel(true);
    // Kept to compare identity: the same object must still be in place afterwards, not an equal
    // one opened anew.
    const std::shared_ptr<LibrarySession> session = model->session();
    model->setSessionExpired(true);
    const std::size_t syncs = syncRequests();

    model->signInWithPasskey();
    awaitEnd("the sign-in");
    EXPECT_EQ(model->session(), session);
    EXPECT_FALSE(model->sessionExpired());
    // The stored credential had no display name, so "Ann" shows that the account from the new
    // sign-in was taken over although the session stayed.
    EXPECT_EQ(model->account()->displayName, "Ann");
    EXPECT_EQ(syncRequests(), syncs + 1);
    EXPECT_FALSE(model->signInError());
}

TEST_F(SignInFlowTest, AnotherAccountClosesTheFirstSessionBeforeOpeningItsOwn) {
    startModel(true);
    // Weak on purpose: a shared_ptr here would keep the first session alive and expired() could
    // not become true.
    const std::weak_ptr<LibrarySession> first = model->session();
    auth.setSignInUser(
        R"({"id":"u2","email":"bob@example.org","displayName":"Bob","role":"listener","isOwner":false})");

    model->signInWithPasskey();
    waitUntil(
        [&] { return model->phase() == Phase::ready && model->account() && model->account()->id == "u2"; },
        "the second account opens");
    EXPECT_TRUE(first.expired()) << "the first session is closed and gone";
    EXPECT_NE(model->session()->account().id, "u1");
    awaitEnd("the sign-in");
}

// The server may take the logout's whole timeout to answer: the credential is gone from the store
// (a crash meanwhile leaves the next launch signed out) and the welcome screen shows before then.
TEST_F(SignInFlowTest, SigningOutForgetsTheCredentialAndShowsTheWelcomeScreenBeforeTheServerAnswers) {
    startModel(true);
    // Holds back the logout's answer until opened, which leaves time to look at the model while
    // the request is under way.
    const auto answer = std::make_shared<test::Gate>();
    server.on("POST", "/api/v1/auth/logout",
              test::Answer::json(200, R"({"ok":true})").heldBeforeHead(answer));
    model->signOut();
    // The model's work on a thread of its own, as in the application, while the logout waits.
    std::jthread worker([this] { work->runPending(); });
    // Opens the gate when the scope ends, even after a failed ASSERT. A shared_ptr runs its
    // deleter for a null pointer too. Declared after worker, it is destroyed first, so the
    // jthread's join does not wait for an answer that is still held.
    const std::shared_ptr<void> answering(nullptr, [&](void*) { answer->open(); });
    // Once a request waits at the gate, the logout has reached the server and has no answer yet;
    // the checks below describe that moment.
    ASSERT_TRUE(answer->waitForWaiters(1, 20s));
    EXPECT_FALSE(credentials->load());
    EXPECT_FALSE(model->api()->currentCredential());
    EXPECT_TRUE(test::eventually(
        [&] {
            // The worker's results reach the model through this thread's event loop, which does
            // not run by itself in a test.
            QCoreApplication::processEvents();
            return model->phase() == Phase::signedOut;
        },
        20s));
    // The request still carries the old token although the store and the client have forgotten it,
    // so the logout must keep its own copy.
    EXPECT_EQ(server.requestsTo("/api/v1/auth/logout").at(0).header("Cookie"), "lyrelle_session=sess-1");
}

TEST_F(SignInFlowTest, SigningOutWithTheServerDownStillSignsOutHere) {
    startModel(true);
    // Selection and expiry are moved off their defaults first, so that the checks below can see
    // them reset.
    model->setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    model->setSessionExpired(true);
    server.stop();

    model->signOut();
    waitUntil([&] { return model->phase() == Phase::signedOut; }, "signed out");
    EXPECT_FALSE(credentials->load());
    EXPECT_FALSE(model->api()->currentCredential());
    EXPECT_FALSE(model->sessionExpired());
    EXPECT_EQ(model->session(), nullptr);
    EXPECT_EQ(model->selection(), SidebarItem{});
    // The library stays on disk for the next sign-in.
    EXPECT_TRUE(std::filesystem::exists(folder / "Accounts"));
}

} // namespace
} // namespace lyrelle

/*
 * Drives the account page of the settings window with simulated clicks against a server double,
 * and reads back the texts and visibility a user would see. The fixture opens the window and finds
 * items by object name; the tests then change the double's answers or the model's online and
 * expired flags and wait for the page to follow. Leaving the tab and coming back is how they
 * provoke a new request for the sessions. Answers arrive asynchronously, so a test waits for a
 * visible or counted effect before it compares.
 */
#include "Model/PasskeySignIn.hpp"
#include "Server/APIClient.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Settings/AccountSettingsRules.hpp"
#include "Views/ViewFixture.hpp"

#include <QAbstractItemModel>

namespace lyrelle {
namespace {

constexpr const char* sessionsPath = "/api/v1/me/sessions";
// The page is expected to shorten this to "Safari · iPhone".
constexpr const char* iPhone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 "
                               "(KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1";
// A user as the server describes one; the page shows the role "listener" as "Auditeur".
constexpr const char* bea =
    R"({"id":"u2","email":"bea@example.org","displayName":"Bea","role":"listener","isOwner":false})";

// The settings window on its "Compte" tab, over the server double's account "u1" (Ann), signed in
// on this computer and on a phone, and the real model's operations. Another account, Bea's, has a
// session of its own on the server.
class AccountPageTest : public test::ViewsOver<test::SyncedSessionModel> {
protected:
    AccountPageTest() {
        auth.addSession("sess-phone", "csrf-phone", std::nullopt,
                        {.method = "passkey", .userAgent = iPhone, .lastSeenAt = "2026-12-16T18:40:00Z"});
        // Owned by Bea, so it must stay out of Ann's list. No last-seen time is given, so the date
        // expected on Bea's page comes from the double's default.
        auth.addSession(
            "sess-bea", "csrf-bea", bea,
            {.userAgent = "Mozilla/5.0 (Windows NT 10.0; rv:121.0) Gecko/20100101 Firefox/121.0"});
        // An item still moving would not be where the click was aimed.
        live.setAnimationsEnabled(false);
        ViewAssembly::install(*liveEngine, live);
    }
    // The engine goes first. Left to the reverse order of declaration, the context and the window
    // manager would disappear while the engine's QML objects could still refer to them.
    ~AccountPageTest() override { liveEngine.reset(); }

    // Opens the settings window on "Compte".
    void open() {
        liveWindows.open(QStringLiteral("settings"));
        settingsWindow = liveWindows.window(QStringLiteral("settings"));
        ASSERT_TRUE(settingsWindow);
        settle();
        click("tabCompte");
    }
    // Shows the page again: another tab, then "Compte".
    void reshow() {
        // While Ann is signed in and online, coming back to the page makes it ask for the sessions
        // again, which is how the tests bring in a changed answer.
        click("tabAudio");
        click("tabCompte");
    }
    // Throws instead of returning null: the callers use the result at once, and a mistyped name
    // would otherwise crash the run without saying which.
    QQuickItem* item(const char* name) const {
        QQuickItem* found = find(settingsWindow, QString::fromUtf8(name));
        if (!found) {
            throw std::runtime_error(std::string("no item ") + name);
        }
        return found;
    }
    bool shown(const char* name) const { return item(name)->isVisible(); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    // A row's value item carries the row's name plus "Value": "accountName" reads the text of
    // "accountNameValue".
    QString value(const char* row) const { return text((std::string(row) + "Value").c_str()); }
    // Scrolls the page to `name`, then clicks it.
    void click(const char* name) {
        QQuickItem* target = item(name);
        if (QQuickItem* page = find(settingsWindow, QStringLiteral("accountSettings"));
            page && page->isVisible()) {
            // There are two levels here: the page's contentItem is the flickable, and the
            // flickable's contentItem is the tall item that moves. Tabs and dialog buttons are not
            // inside the latter, so they are clicked where they stand.
            auto* flickable = page->property("contentItem").value<QQuickItem*>();
            auto* content = flickable->property("contentItem").value<QQuickItem*>();
            if (target->isVisible() && content->isAncestorOf(target)) {
                // The furthest the page can scroll, or 0 when it fits. With content 900 high in a
                // view of 600 the limit is 300: a target at 500 asks for 460 and stops at 300, one
                // at 20 asks for -20 and stays at 0. The 40 leaves some room above the target.
                const double most =
                    std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
                flickable->setProperty("contentY",
                                       std::clamp(target->mapToItem(content, {0, 0}).y() - 40, 0.0, most));
                settle();
            }
        }
        // A click sent to a hidden item's place would land on whatever is shown there.
        ASSERT_TRUE(target->isVisible()) << name;
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, centre(*target));
        settle();
    }
    // The sessions the page lists, as "label = value".
    QStringList sessions() const {
        QStringList rows;
        // A hidden section counts as no sessions, even if its rows still exist.
        if (!shown("sessionsSection")) {
            return rows;
        }
        // Rows are named session0, session1 and so on, and the first missing number ends the walk,
        // so the numbering must have no gap.
        for (int at = 0; auto* row = find(settingsWindow, "session" + QString::number(at)); ++at) {
            rows.append(row->property("label").toString() + " = " + row->property("value").toString());
        }
        return rows;
    }
    void awaitSessions(const QStringList& expected) {
        waitUntil(
            [&] {
                // Settles at each try, since an answer has to pass through the event loop before
                // the rows change.
                settle();
                return sessions() == expected;
            },
            "the sessions shown");
        EXPECT_EQ(sessions(), expected);
    }
    std::size_t sessionRequests() const { return server.requestsTo(sessionsPath).size(); }
    // `count` is the total since the server double started, not the number of new requests:
    // callers read sessionRequests() first and wait for one more.
    void awaitRequests(std::size_t count) {
        waitUntil([&] { return sessionRequests() >= count; }, "the sessions' request");
    }
    // Signs out through the button and its confirmation.
    void signOutConfirmed() {
        click("signOutButton");
        click("confirmationAction");
        // The phase changes some time after the click and the page follows the phase, hence a wait
        // and then a settle.
        waitUntil([&] { return model->phase() == AppModel::Phase::signedOut; }, "the sign-out");
        settle();
    }

    // Shows Ann's list, then asks again and gets `failure`: the list stays, the state reads `state`.
    void failAfterTheList(test::Answer failure, const QString& state) {
        open();
        awaitSessions(annSessions);
        // Set only once the first list is on the page, so that there is something to keep.
        server.on("GET", sessionsPath, std::move(failure));
        reshow();
        // Waits on the state, because the list is expected not to change and so cannot tell
        // whether the failure has arrived.
        waitUntil(
            [&] {
                settle();
                return value("accountState") == state;
            },
            "the state the client reported");
        EXPECT_EQ(sessions(), annSessions);
    }

    // The session in use reads "cette session" in place of a date. The phone's 18:40 UTC reads
    // 19:40, so these texts hold in a time zone one hour ahead in December.
    const QStringList annSessions{QStringLiteral("Lyrelle — Studio = cette session"),
                                  QStringLiteral("Safari · iPhone = 16 déc. 2026, 19:40")};
    // The order of these members matters: the window manager takes the engine, and the context
    // takes the actions, the request and the window manager, so each must be built after what it
    // refers to.
    AppModelActions liveActions{*model};
    NewPlaylistRequest liveRequest;
    // Held by pointer so that the destructor can end it before the members declared after it.
    std::unique_ptr<QQmlApplicationEngine> liveEngine = std::make_unique<QQmlApplicationEngine>();
    WindowManager liveWindows{*liveEngine};
    AppContext live{*model, liveActions, liveRequest, &liveWindows, imports, albumEdits};
    QQuickWindow* settingsWindow = nullptr;
};

TEST_F(AccountPageTest, ShowsTheAccountItsServerAndItsOwnSessions) {
    open();
    awaitSessions(annSessions);
    EXPECT_EQ(value("accountName"), "Ann");
    EXPECT_EQ(value("accountEmail"), "ann@example.org");
    EXPECT_EQ(value("accountRole"), "Propriétaire");
    EXPECT_EQ(value("accountServer"), QString::fromStdString(server.baseURL()));
    EXPECT_EQ(value("accountState"), "Connecté");
    EXPECT_FALSE(shown("notSignedIn") || shown("reconnection"));
    EXPECT_TRUE(value("version").startsWith(QStringLiteral("version " LYRELLE_VERSION " (")))
        << value("version").toStdString();
    // Opening the window and then the tab must cost a single request.
    EXPECT_EQ(sessionRequests(), 1U);
}

TEST_F(AccountPageTest, SigningOutAsksFirstThenLeavesTheAboutSectionOnly) {
    open();
    awaitSessions(annSessions);
    click("signOutButton");
    // A Qt Quick dialog is a popup and not an item, so it is looked up as a plain QObject.
    auto* dialog = find<QObject>(settingsWindow, QStringLiteral("signOutDialog"));
    ASSERT_TRUE(dialog && dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title").toString(), "Se déconnecter de Lyrelle ?");
    EXPECT_EQ(text("confirmationMessage"), "Vos téléchargements restent sur cet ordinateur.");
    EXPECT_EQ(text("confirmationAction"), "Se déconnecter");
    // Cancelling must close the dialog and leave the session as it was; only the confirmation
    // below signs out.
    click("confirmationCancel");
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(model->phase(), AppModel::Phase::ready);

    signOutConfirmed();
    EXPECT_TRUE(server.requestsTo("/api/v1/auth/logout").size() == 1);
    EXPECT_FALSE(auth.knows("sess-1")) << "the server heard of it";
    EXPECT_TRUE(shown("notSignedIn"));
    EXPECT_EQ(text("notSignedIn"), "Non connecté.");
    EXPECT_FALSE(shown("accountSection") || shown("sessionsSection") || shown("signOutButton"));
    EXPECT_TRUE(shown("version"));
}

TEST_F(AccountPageTest, ASecondAccountSeesNoSessionOfTheFirst) {
    open();
    awaitSessions(annSessions);
    // Ann's next list is held on its way: it must not reach Bea's page.
    const auto gate = std::make_shared<test::Gate>();
    server.on("GET", sessionsPath, [&, gate](const test::RecordedRequest& request) {
        // The body is made before the hold, so it is Ann's list however late it leaves. Only
        // requests with her cookie wait at the gate; Bea's passes at once.
        test::Answer answer = auth.sessionsAnswer(request);
        if (request.header("Cookie").value_or("").find("sess-1") != std::string::npos) {
            answer.heldBeforeHead(gate);
        }
        return answer;
    });
    reshow();
    // The sign-out may start only when the request is known to be waiting, or there would be no
    // late answer to test.
    ASSERT_TRUE(gate->waitForWaiters(1, std::chrono::seconds(10)));

    signOutConfirmed();
    EXPECT_TRUE(sessions().isEmpty());
    auth.setSignInUser(bea);
    liveActions.signInWithBrowser();
    // The browser sign-in pauses in the sleeper double until the test lets it go on. Approving
    // before the release means that it finds the approval when it resumes, with no real delay.
    sleeper.awaitSleep();
    auth.approvePairing();
    sleeper.release();
    waitUntil([&] { return model->phase() == AppModel::Phase::ready && !model->signingIn(); },
              "Bea's library");
    settle();
    EXPECT_EQ(value("accountName"), "Bea");
    EXPECT_EQ(value("accountRole"), "Auditeur");
    // Built from the client's own user agent, as this label depends on the system the test runs
    // on.
    const QString here = AccountSettingsRules::sessionLabel(QString::fromStdString(APIClient::userAgent()));
    awaitSessions({"Firefox · Windows = 1 déc. 2026, 10:30", here + " = cette session"});
    // Ann's answer leaves only now, with Bea's rows already on the page.
    gate->open();
    settle();
    EXPECT_EQ(sessions().size(), 2);
}

TEST_F(AccountPageTest, AFailedOrUnreadableAnswerKeepsTheList) {
    open();
    awaitSessions(annSessions);
    auto* vm = find<QObject>(settingsWindow, QStringLiteral("accountVM"));
    ASSERT_TRUE(vm);
    auto* list = vm->property("sessions").value<QAbstractItemModel*>();
    ASSERT_TRUE(list);
    QList<QStringList> seen;
    // Records the rows shown at each reset, so that a round can compare the sequence of changes
    // and not just the final state.
    QObject::connect(list, &QAbstractItemModel::modelReset, [&] { seen.append(sessions()); });

    // Beyond the error status and the truncated text, two bodies are valid JSON of the wrong
    // shape: one session lacks lastSeenAt, and the last body names its array "sessions" where
    // "items" is expected.
    const std::pair<const char*, test::Answer> failures[] = {
        {"500", test::Answer::envelope(500, "internal", "boom")},
        {"not JSON", test::Answer::json(200, "{\"items\":[")},
        {"a key missing", test::Answer::json(200, R"({"items":[{"id":"x","method":"m","userAgent":"u",)"
                                                  R"("current":false}]})")},
        {"no items", test::Answer::json(200, R"({"sessions":[]})")},
    };
    int round = 0;
    for (const auto& [what, failure] : failures) {
        SCOPED_TRACE(what);
        server.on("GET", sessionsPath, failure);
        const std::size_t before = sessionRequests();
        reshow();
        awaitRequests(before + 1);
        // A good answer after it, with a row of its own: the list changes once, for that one only.
        const std::string marker = "curl/" + std::to_string(++round);
        // The agent is curl/1 in the first round, curl/2 in the next, and so on. The page names no
        // browser for it and shows "Navigateur" each time.
        server.on("GET", sessionsPath,
                  test::Answer::json(200, R"({"items":[{"id":"m","method":"m","userAgent":")" + marker +
                                              R"(","lastSeenAt":"2026-12-01T09:30:00Z","current":true}]})"));
        // Drops what was recorded when Ann's list came back at the end of the previous round.
        seen.clear();
        reshow();
        awaitSessions({"Navigateur = cette session"});
        EXPECT_EQ(seen, QList<QStringList>{{"Navigateur = cette session"}});
        // Puts the double's own answer back, so that the next round starts from Ann's list again.
        server.on("GET", sessionsPath,
                  [&](const test::RecordedRequest& r) { return auth.sessionsAnswer(r); });
        reshow();
        awaitSessions(annSessions);
    }
}

TEST_F(AccountPageTest, AnEmptyListHidesTheSection) {
    open();
    awaitSessions(annSessions);
    // Unlike the failures above, an empty list is a well-formed answer, so it does replace the
    // rows, and the section goes with them.
    server.on("GET", sessionsPath, test::Answer::json(200, R"({"items":[]})"));
    reshow();
    waitUntil(
        [&] {
            settle();
            return !shown("sessionsSection");
        },
        "the section hides");
    EXPECT_TRUE(shown("accountSection") && shown("signOutButton"));
}

// A refused session and an unreachable server keep the list too; the client reports them, and the
// page shows what it reported.
TEST_F(AccountPageTest, ARefusedSessionKeepsTheListAndShowsItExpired) {
    // The client takes a 401 as the end of the session, whereas the 503 below reads as a server
    // out of reach.
    failAfterTheList(test::Answer::envelope(401, "unauthenticated", std::nullopt), "Session expirée");
}

TEST_F(AccountPageTest, AnUnreachableServerKeepsTheListAndShowsItOffline) {
    failAfterTheList(test::Answer::envelope(503, "unavailable", std::nullopt), "Hors ligne");
}

TEST_F(AccountPageTest, NothingIsAskedOfflineOrExpiredAndOnceOnReturn) {
    open();
    awaitSessions(annSessions);
    // Each later list shows one more session, so that the page shows which answer it got last.
    auto moreSessions = [&, added = 0]() mutable {
        // The counter belongs to the lambda, which is why it is mutable. It gives sess-more-1,
        // then sess-more-2; both rows read alike, so the number of rows tells which answer is
        // shown.
        auth.addSession("sess-more-" + std::to_string(++added), "csrf", std::nullopt,
                        {.userAgent = "curl/8", .lastSeenAt = "2026-12-17T08:00:00Z"});
    };

    model->setIsOnline(false);
    settle();
    EXPECT_EQ(value("accountState"), "Hors ligne");
    reshow();
    // Added before the connection returns, so that the request made on return already finds it; a
    // list without this row would be an older one.
    moreSessions();
    model->setIsOnline(true);
    awaitSessions(annSessions + QStringList{"Navigateur = 17 déc. 2026, 09:00"});
    EXPECT_EQ(sessionRequests(), 2U) << "none offline, one on return";

    model->setSessionExpired(true);
    settle();
    EXPECT_EQ(value("accountState"), "Session expirée");
    EXPECT_TRUE(shown("reconnection"));
    // Coming back to the page and regaining the connection are both occasions to ask, and neither
    // may do so while the session is expired. The final total of 3 is the opening, the return
    // online and one request after the expiry ends.
    reshow();
    model->setIsOnline(false);
    model->setIsOnline(true);
    settle();
    EXPECT_EQ(value("accountState"), "Session expirée") << "whatever the connection says";
    model->setSessionExpired(false);
    moreSessions();
    reshow();
    awaitSessions(annSessions +
                  QStringList{"Navigateur = 17 déc. 2026, 09:00", "Navigateur = 17 déc. 2026, 09:00"});
    EXPECT_EQ(sessionRequests(), 3U) << "none while expired";
}

TEST_F(AccountPageTest, AnExpiredSessionSignsInAgainByKeyOrByBrowser) {
    open();
    awaitSessions(annSessions);
    model->setSessionExpired(true);
    settle();
    ASSERT_TRUE(shown("reconnection"));
    EXPECT_EQ(text("reconnectPasskey"), "Se reconnecter avec une clé d’accès");
    EXPECT_FALSE(shown("pairingCode") || shown("signInError"));

    // The server knows another key only: the model's text shows under the buttons.
    const test::FakeAuthenticator::Passkey key =
        authenticator.addPasskey("127.0.0.1", {0xC1, 0xFF}, Bytes{'u', '1'}, "ann", "Ann");
    const std::string base = server.baseURL();
    // The server knows a key under an id the authenticator does not hold, so the sign-in is
    // refused. The base URL loses its last character because a web origin ends without a slash.
    auth.registerPasskey("another-key", key.publicKey, "127.0.0.1", base.substr(0, base.size() - 1));
    click("reconnectPasskey");
    // Both conditions are needed: signingIn() is also false before the attempt has begun.
    waitUntil([&] { return !model->signingIn() && model->signInError(); }, "the refused key");
    settle();
    ASSERT_TRUE(shown("signInError"));
    EXPECT_EQ(text("signInError"), *model->signInError());
    EXPECT_EQ(item("signInError")->property("color").value<QColor>(), QColor(0xff, 0x95, 0x00));

    click("reconnectBrowser");
    sleeper.awaitSleep();
    waitUntil([&] { return model->deviceLink().has_value(); }, "the pairing code");
    settle();
    EXPECT_FALSE(shown("signInError")) << "the next attempt clears it";
    ASSERT_TRUE(shown("pairingCode"));
    EXPECT_EQ(text("pairingCode"), "Code à approuver dans le navigateur : WXYZ-1234");
    EXPECT_EQ(item("pairingCode")->property("font").value<QFont>().family(), "monospace");
    // Approved only after the code was read, since the whole reconnection section is hidden once
    // the session is back.
    auth.approvePairing();
    sleeper.release();
    waitUntil([&] { return !model->sessionExpired() && !model->signingIn(); }, "the reconnection");
    settle();
    EXPECT_FALSE(shown("reconnection"));
    EXPECT_EQ(value("accountState"), "Connecté");
    EXPECT_EQ(value("accountName"), "Ann");
    EXPECT_EQ(sessions(), annSessions) << "the same account keeps its list";
}

using SignedOutAccountPageTest = test::ViewFixture;

TEST_F(SignedOutAccountPageTest, WithoutAnAccountOnlyTheVersionShows) {
    windows.open(QStringLiteral("settings"));
    QQuickWindow* settings = windows.window(QStringLiteral("settings"));
    ASSERT_TRUE(settings);
    settle();
    // Clicked directly, as the plain fixture has no scrolling click helper like AccountPageTest's.
    QTest::mouseClick(settings, Qt::LeftButton, {}, centre(*find(settings, QStringLiteral("tabCompte"))));
    settle();
    EXPECT_TRUE(find(settings, QStringLiteral("notSignedIn"))->isVisible());
    for (const char* hidden : {"accountSection", "sessionsSection", "signOutButton"}) {
        EXPECT_FALSE(find(settings, QString::fromUtf8(hidden))->isVisible()) << hidden;
    }
    EXPECT_TRUE(find(settings, QStringLiteral("version"))->isVisible());
    // Without an account the page must not even try to ask for the sessions.
    EXPECT_TRUE(server.requestsTo(sessionsPath).empty());
}

} // namespace
} // namespace lyrelle

/*
 * Checks the signed-out screen from its rules up to a whole sign-in. The rules are called as plain
 * functions; the screen, alone and then in the main window, runs over recorded operations, where a
 * click ends as a name in `actions.calls` and the test itself plays the model by setting its
 * values. The last fixture puts the main window over a real model and a server double, so a click
 * starts a real flow whose outcome the test waits for. Changed state is settled before the screen
 * is read.
 */
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/ViewFixture.hpp"
#include "Views/Welcome/WelcomeRules.hpp"

#include <QClipboard>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using Phase = AppModel::Phase;

// The first flag alone gives the spinner state; waiting for the browser needs both, a running
// sign-in and a pairing to show.
TEST(WelcomeRulesTest, StateByTheModelsSignInValues) {
    using WelcomeRules::State;
    EXPECT_EQ(WelcomeRules::state(false, false), State::idle);
    EXPECT_EQ(WelcomeRules::state(true, false), State::signingIn);
    EXPECT_EQ(WelcomeRules::state(true, true), State::waiting);
}

TEST(WelcomeRulesTest, PairingTextNamesTheServersHostOrTheServer) {
    const QString tail =
        ". Connectez-vous avec votre clé d’accès, vérifiez que le code est le même, puis autorisez.";
    struct Row {
        const char* url;
        QString named;
    };
    // The text keeps the bare host and drops scheme, port and path. The last three addresses have
    // no host at all, and the sentence then falls back to a general wording instead of leaving a
    // gap.
    for (const Row& row : {Row{"https://music.example.org:8443/lyrelle/", "music.example.org"},
                           Row{"http://192.168.1.20/", "192.168.1.20"}, Row{"file:///x", "le serveur"},
                           Row{"http:", "le serveur"}, Row{"", "le serveur"}}) {
        EXPECT_EQ(WelcomeRules::pairingText(QUrl(row.url)), "Une page s’est ouverte sur " + row.named + tail)
            << row.url;
    }
}

TEST(WelcomeRulesTest, TheNoteEndsWithTheWholeServerAddressOnItsOwnLine) {
    // Unlike the pairing text, the note keeps the port and the path, so the user can check the
    // complete address.
    const QString note = WelcomeRules::noteText(QUrl("https://music.example.org:8443/lyrelle/"));
    EXPECT_EQ(note.section('\n', 0, 0), "Lecteur privé : aucun compte n’est créé ici. Votre clé de sécurité "
                                        "reste chez vous ; le serveur ne reçoit qu’une signature.");
    // section() with no end takes everything after the first line break, so an additional line at
    // the end would fail here too.
    EXPECT_EQ(note.section('\n', 1), "Serveur : https://music.example.org:8443/lyrelle/");
}

// The welcome screen alone, over an unstarted model whose sign-in state the test sets, and
// recorded operations.
class WelcomeViewTest : public test::ViewFixture {
protected:
    // Key presses and focus depend on an active window, so the constructor waits for the
    // activation before a test sends input.
    WelcomeViewTest() {
        window =
            &scene(R"(ApplicationWindow { width: 900; height: 760; WelcomeView { anchors.fill: parent } })");
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Sets both sign-in values on every call: leaving out the address also clears the link of an
    // earlier call, so nothing carries over between rows. The user code is fixed, and tests below
    // look for it on the screen.
    void show(bool signingIn, std::optional<std::string> verificationUrl = std::nullopt) {
        app.setSigningIn(signingIn);
        app.setDeviceLink(verificationUrl
                              ? std::optional(WireDeviceStart{.deviceCode = "dev-1",
                                                              .userCode = "WXYZ-1234",
                                                              .verificationUrl = *verificationUrl})
                              : std::nullopt);
        settle();
    }

    // Qt Quick reports the effective visibility, so an item inside a hidden block counts as hidden
    // even if its own flag is set; isEnabled() follows the parents in the same way.
    bool shown(const char* name) const { return find(name)->isVisible(); }
    bool enabled(const char* name) const { return find(name)->isEnabled(); }
    // Sends a real mouse click through the window instead of calling the button's handler, so a
    // disabled button shows its effect.
    void click(const char* name) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*find(name)));
        settle();
    }
};

TEST_F(WelcomeViewTest, EachStateShowsItsBlock) {
    struct Row {
        const char* name;
        bool signingIn;
        bool link;
        bool buttons, buttonsEnabled, spinner, panel;
    };
    // The rows run over one window, so the changes from one state to the next are exercised too.
    // While signing in without a link, the buttons stay in view but are disabled; once a pairing
    // waits, the panel takes their place.
    for (const Row& row : {Row{"idle", false, false, true, true, false, false},
                           Row{"signing in", true, false, true, false, true, false},
                           Row{"waiting", true, true, false, false, false, true}}) {
        show(row.signingIn, row.link ? std::optional<std::string>("https://srv/device") : std::nullopt);
        EXPECT_EQ(shown("signInButtons"), row.buttons) << row.name;
        EXPECT_EQ(enabled("passkeyButton") && enabled("browserButton"), row.buttonsEnabled) << row.name;
        EXPECT_EQ(shown("signInSpinner"), row.spinner) << row.name;
        EXPECT_EQ(shown("cancelSignIn"), row.spinner) << row.name << ": the key's wait can be left";
        EXPECT_EQ(shown("pairingPanel"), row.panel) << row.name;
        EXPECT_FALSE(shown("signInError")) << row.name;
    }
    // The last row's state, a waiting pairing, is still in place for the checks from here on.
    EXPECT_EQ(find("pairingCode")->property("text").toString(), "WXYZ-1234");
    EXPECT_TRUE(enabled("cancelPairing") && enabled("reopenButton")) << "the panel works while signing in";
    EXPECT_TRUE(find("serverNote")
                    ->property("text")
                    .toString()
                    .endsWith("\nServeur : " + app.settings().serverURL().toString()));
}

TEST_F(WelcomeViewTest, TheButtonsStartTheirSignInOnlyWhileIdle) {
    // Return after this click must still start the default passkey sign-in rather than press the
    // browser button again. Recorded operations leave `signingIn` false, which is why the second
    // action is accepted.
    click("browserButton");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"signInWithBrowser", "signInWithPasskey"}));

    // With a sign-in running, the key and both clicks must add nothing to the two calls already
    // recorded, while cancelling still gets through.
    show(true);
    QTest::keyClick(window, Qt::Key_Return);
    click("passkeyButton");
    click("browserButton");
    EXPECT_EQ(actions.calls.size(), 2U) << "a second sign-in cannot start";
    click("cancelSignIn");
    EXPECT_EQ(actions.calls.back(), "cancelSignIn");
}

TEST_F(WelcomeViewTest, AnErrorStaysUntilTheModelClearsIt) {
    // The text contains tags on purpose: they must come out as the characters themselves.
    app.setSignInError(QStringLiteral("Le code a expiré. <b>Recommencez.</b>"));
    settle();
    ASSERT_TRUE(shown("signInError"));
    EXPECT_EQ(find("signInErrorText")->property("text").toString(), "Le code a expiré. <b>Recommencez.</b>");
    EXPECT_EQ(find("signInErrorText")->property("textFormat").toInt(), int(Qt::PlainText))
        << "the server's words are never read as markup";
    // Moves the screen on to a waiting pairing; the error has to survive that, and goes when the
    // model's value is emptied.
    show(true, "https://srv/device");
    EXPECT_TRUE(shown("signInError")) << "independent of the state";
    app.setSignInError(std::nullopt);
    settle();
    EXPECT_FALSE(shown("signInError"));
}

TEST_F(WelcomeViewTest, CancellingThePairingRemovesThePanelAtOnce) {
    show(true, "https://srv/device");
    click("cancelPairing");
    // Cancelling drops the link at once while `signingIn` stays true, so the screen falls back
    // from waiting to signing in: the panel goes, the spinner returns and the buttons remain
    // disabled.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"cancelSignIn"});
    EXPECT_FALSE(app.deviceLink());
    EXPECT_FALSE(shown("pairingPanel"));
    EXPECT_FALSE(shown("signInError"));
    EXPECT_FALSE(enabled("passkeyButton")) << "until the flow has wound up";
    EXPECT_TRUE(shown("signInSpinner"));
    // Plays the model's part, the end of the cancelled flow, which is what enables the buttons
    // again.
    app.setSigningIn(false);
    settle();
    EXPECT_TRUE(enabled("passkeyButton") && enabled("browserButton"));
}

TEST_F(WelcomeViewTest, OnlyAWebPageReopensOtherAddressesShowAsText) {
    // The address has to end in a slash, since a row below appends "pair" to it directly.
    const std::string server = app.settings().serverURL().toString().toStdString();
    struct Row {
        std::string url;
        bool opens;
    };
    // The double's server is on this computer: its plain http page may open too.
    for (const Row& row :
         {Row{"https://srv/device", true}, Row{server + "pair", true}, Row{"not a url", false},
          Row{"file:///etc/passwd", false}, Row{"javascript:alert(1)", false},
          Row{"x-scheme-handler:evil", false}, Row{"ssh://srv/", false}}) {
        // Emptied for each row because the whole list is compared, not just its last entry.
        actions.calls.clear();
        show(true, row.url);
        // Exactly one of the two is visible for an address: the button that opens it, or its text
        // as it was received.
        EXPECT_EQ(shown("reopenButton"), row.opens) << row.url;
        EXPECT_EQ(shown("verificationLink"), !row.opens) << row.url;
        if (row.opens) {
            click("reopenButton");
            EXPECT_EQ(actions.calls, std::vector<std::string>{"openVerificationURL(" + row.url + ")"});
        } else {
            EXPECT_EQ(find("verificationLink")->property("text").toString().toStdString(), row.url);
        }
    }
}

TEST_F(WelcomeViewTest, ThePairingCodeCanBeSelectedAndCopied) {
    show(true, "https://srv/device");
    // Starts from an empty clipboard, so text left by something else cannot make the test pass.
    QGuiApplication::clipboard()->clear();
    // The expected copy holds both halves, so the double click must select across the hyphen.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre(*find("pairingCode")));
    settle();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "WXYZ-1234");
}

// The welcome screen in the application's main window, with its keys, over recorded operations.
class WelcomeKeysTest : public test::ViewFixture {
protected:
    // The phase is set before the window loads, so the main window comes up with the welcome
    // screen already in place.
    WelcomeKeysTest() {
        app.setPhase(Phase::signedOut);
        load();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void press(Qt::Key key) {
        QTest::keyClick(window, key);
        settle();
    }
};

TEST_F(WelcomeKeysTest, ReturnIsTheDefaultActionUnlessAButtonHasTheFocusThenItPressesThatButton) {
    press(Qt::Key_Return);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"signInWithPasskey"}) << "nothing focused: the default";
    actions.calls.clear();
    QQuickItem* browser = find("browserButton");
    // Tabs on until the button has the focus, without fixing how many stops lie before it. The
    // limit of ten turns an unreachable button into a failed check instead of an endless loop.
    for (int presses = 0; presses < 10 && !browser->hasActiveFocus(); ++presses) {
        press(Qt::Key_Tab);
    }
    ASSERT_TRUE(browser->hasActiveFocus());
    // Three keys, three browser sign-ins: comparing the full list also proves that Return did not
    // trigger the default passkey action as well.
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    press(Qt::Key_Space);
    EXPECT_EQ(actions.calls, std::vector<std::string>(3, "signInWithBrowser"));
}

// A signed-out model over the server double, with folders for the library a sign-in opens.
class SignedOutModel : public test::ModelFixture {
protected:
    SignedOutModel() {
        // An hour outlasts any test, so no toast runs out in the middle of one.
        timings.toast = timings.errorToast = 1h;
        routes.addCatalogue(1, 1, 2);
        // Both folders lie below the test's temporary folder, so the library opened by a sign-in
        // stays away from the user's real data.
        defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString(folder.path().string()));
        defaults.setString(QStringLiteral("LyrelleLibraryRoot"),
                           QString::fromStdString((folder / "Music").string()));
    }
    // The model belongs to the base, which is destroyed after this class's members. Without the
    // reset it would outlive the routes that answer its requests.
    ~SignedOutModel() override {
        model.reset();
        routes.release();
    }

    // Returns once start-up has reached the signed-out phase, so the views are built over a
    // settled model.
    AppModel& viewedModel() {
        build();
        start();
        waitUntil([&] { return model->phase() == Phase::signedOut; }, "start-up");
        return *model;
    }

    test::AuthRoutes auth{server};
    test::SyncRoutes routes{server};
};

// The application's main window over the real model's operations: the buttons reach the server.
class WelcomeEndToEndTest : public test::ViewsOver<SignedOutModel> {
protected:
    // The order matters: animations are switched off and the context installed before the QML
    // loads, since the QML finds both as it is created.
    WelcomeEndToEndTest() {
        live.setAnimationsEnabled(false);
        ViewAssembly::install(*liveEngine, live);
        load(*liveEngine);
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
    }
    // Members are destroyed in reverse order of declaration, so without this reset the QML objects
    // would outlive the context and window manager they use.
    ~WelcomeEndToEndTest() override { liveEngine.reset(); }

    // Does not settle, unlike the click of the screen's own fixture; a sign-in started here is
    // awaited with the helpers below. A failed ASSERT leaves this function, not the calling test.
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item && item->isVisible()) << name;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
    }
    // Relies on `signingIn` being true by the time the click returns; otherwise the wait would be
    // over before the flow began.
    void awaitEnd(const char* what) {
        waitUntil([&] { return !model->signingIn(); }, what);
        settle();
    }
    void awaitPrompt(PasskeySignIn::Prompt prompt) {
        waitUntil([&] { return model->passkeys().prompt() == prompt; }, "the key's prompt");
        settle();
    }
    // Gives an empty string for a hidden error, so a text left in the hidden item is not taken for
    // a current one.
    QString errorShown() const {
        return find("signInError")->isVisible() ? find("signInErrorText")->property("text").toString()
                                                : QString();
    }

    // The declaration order is the construction order: the actions need the model, the window
    // manager needs the engine, and the context refers to all of them. Moving a member up would
    // hand out a reference to something not yet built.
    AppModelActions liveActions{*model};
    NewPlaylistRequest liveRequest;
    std::unique_ptr<QQmlApplicationEngine> liveEngine = std::make_unique<QQmlApplicationEngine>();
    WindowManager liveWindows{*liveEngine};
    AppContext live{*model, liveActions, liveRequest, &liveWindows, imports, albumEdits};
};

TEST_F(WelcomeEndToEndTest, PairingFailuresShowTheModelsTexts) {
    struct Row {
        int status;
        QString text;
    };
    // The expected sentences follow from the status; the message "Non" in the answer must not
    // appear.
    for (const Row& row : {Row{403, "La demande a été refusée dans le navigateur."},
                           Row{410, "Le code a expiré. Recommencez."},
                           Row{429, "Trop de tentatives. Réessayez dans quelques minutes."}}) {
        // Replaces the answer of the round before. That round has to leave the buttons enabled, or
        // the next click could not start a pairing.
        server.on("POST", "/api/v1/auth/device/poll", test::Answer::envelope(row.status, "no", "Non"));
        click("browserButton");
        awaitEnd("the pairing");
        EXPECT_EQ(errorShown(), row.text) << row.status;
        EXPECT_FALSE(find("pairingPanel")->isVisible()) << row.status;
        EXPECT_TRUE(find("browserButton")->isEnabled()) << row.status;
    }

    // Comes last because the pairings above need the running server. With no answer at all, the
    // message speaks of the connection rather than of a refusal.
    server.stop();
    click("passkeyButton");
    awaitEnd("the passkey sign-in");
    EXPECT_EQ(errorShown(), "Le serveur est injoignable. Vérifiez votre connexion.");
}

TEST_F(WelcomeEndToEndTest, AnApprovedPairingReachesTheMainWindow) {
    click("browserButton");
    // The flow is now held in the test's sleeper between two polls, which gives the screen time to
    // be examined while the pairing is pending.
    sleeper.awaitSleep();
    waitUntil([&] { return model->deviceLink().has_value(); }, "the code shows");
    settle();
    EXPECT_EQ(find("pairingCode")->property("text").toString(), "WXYZ-1234");
    EXPECT_TRUE(find("reopenButton")->isVisible()) << "the double's page is on this computer";
    EXPECT_EQ(find("pairingText")->property("text").toString().section(". ", 0, 0),
              "Une page s’est ouverte sur 127.0.0.1");
    // Forgets the addresses opened so far, so the list can hold nothing but the reopened page.
    openedURLs.clear();
    click("reopenButton");
    EXPECT_EQ(openedURLs, QList<QUrl>{QUrl(QString::fromStdString(server.baseURL() + "pair"))});

    // Approval has to come before the sleeper is released: the next poll then finds it, where the
    // other order could meet a pairing still pending.
    auth.approvePairing();
    sleeper.release();
    // Waits for both values, since the open library and the end of the sign-in flow are separate
    // changes in the model.
    waitUntil([&] { return model->phase() == Phase::ready && !model->signingIn(); }, "the library opens");
    settle();
    // The welcome screen must be gone from the window, not just hidden behind the main view.
    EXPECT_TRUE(find("mainView"));
    EXPECT_FALSE(find("welcomeView"));
}

// No system sheet exists here: the screen asks for the key's PIN and offers a way out of the wait.
TEST_F(WelcomeEndToEndTest, TheSecurityKeyAsksForItsPinThenItsTouchAndCanBeLeft) {
    authenticator.addPasskey("127.0.0.1", {0xC1, 0xFF}, Bytes{'u', '1'}, "ann", "Ann");
    authenticator.setPin("1234");
    // Holding the touch back stops the flow at that prompt, leaving time to check it and then to
    // cancel.
    authenticator.setTouchHeld(true);
    click("passkeyButton");
    awaitPrompt(PasskeySignIn::Prompt::enterPin);
    EXPECT_EQ(find("passkeyPrompt")->property("text").toString(),
              "Saisissez le code PIN de votre clé de sécurité.");
    // The field must take the focus by itself: the digits below are sent to the window without a
    // click on it first.
    ASSERT_TRUE(find("pinField")->hasActiveFocus());
    for (const char digit : std::string("1234")) {
        QTest::keyClick(window, digit);
    }
    QTest::keyClick(window, Qt::Key_Return);
    awaitPrompt(PasskeySignIn::Prompt::touchKey);
    EXPECT_EQ(find("passkeyPrompt")->property("text").toString(),
              "Touchez votre clé de sécurité pour vous connecter.");
    EXPECT_FALSE(find("pinField")->isVisible());
    // The first attempt goes without a PIN, and the typed one follows, so the code reaches the key
    // once.
    EXPECT_EQ(authenticator.pinsTried(), (std::vector<std::optional<std::string>>{std::nullopt, "1234"}));

    // The touch is still being held back, so the sign-in can end here through the cancellation
    // alone.
    click("cancelSignIn");
    awaitEnd("the cancelled sign-in");
    EXPECT_EQ(errorShown(), QString()) << "cancelling is no failure";
    EXPECT_TRUE(find("passkeyButton")->isEnabled());
    EXPECT_EQ(model->phase(), Phase::signedOut);
}

} // namespace
} // namespace lyrelle

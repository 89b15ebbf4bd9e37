/*
 * Drives the main window's reconnection banner from an expired session to a renewed one, with the
 * real model, a software key and a test server. The fixture builds an engine over the live model
 * and marks the session as expired. The test then clicks, waits for a prompt or for the end of the
 * sign-in, and reads what the banner shows. Sign-in runs on its own time, so the waits have to
 * come between a click and the checks that depend on it.
 */
#include "Base/Base64URL.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/ViewFixture.hpp"

namespace lyrelle {
namespace {

// The main window over an open session whose server has let it expire, and the real model's
// operations: the banner's "Se reconnecter" reaches the software security key and the server.
class ReconnectionTest : public test::ViewsOver<test::SyncedSessionModel> {
protected:
    // The context is installed before the QML loads, since the QML uses it. The window must be
    // active before key presses and active-focus checks can work.
    ReconnectionTest() {
        live.setAnimationsEnabled(false);
        ViewAssembly::install(*liveEngine, live);
        load(*liveEngine);
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        model->setSessionExpired(true);
        settle();
    }
    // Members are destroyed in reverse order, so the engine would outlive the context and window
    // manager declared after it. Resetting it here ends the QML objects while what they use still
    // exists.
    ~ReconnectionTest() override { liveEngine.reset(); }

    // An item that doesn't exist counts as not shown, so the negative checks hold whether the
    // banner hides an item or never makes it.
    bool shown(const char* name) const {
        const QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    QString text(const char* name) const {
        const QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item && item->isVisible()) << name;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(*item));
    }
    void awaitPrompt(PasskeySignIn::Prompt prompt) {
        waitUntil([&] { return model->passkeys().prompt() == prompt; }, "the key's prompt");
        settle();
    }
    // Returns at once when no sign-in is running, so it belongs after a step that has started one.
    void awaitEnd(const char* what) {
        waitUntil([&] { return !model->signingIn(); }, what);
        settle();
    }

    AppModelActions liveActions{*model};
    NewPlaylistRequest liveRequest;
    std::unique_ptr<QQmlApplicationEngine> liveEngine = std::make_unique<QQmlApplicationEngine>();
    WindowManager liveWindows{*liveEngine};
    // Built from the actions, the request and the window manager above, so it must stay declared
    // after them.
    AppContext live{*model, liveActions, liveRequest, &liveWindows, imports, albumEdits};
    // Held by the software key from the start, but registered with the server only late in the
    // test; that decides between refusal and success.
    const test::FakeAuthenticator::Passkey passkey =
        authenticator.addPasskey("127.0.0.1", {0xC1, 0xFF}, Bytes{'u', '1'}, "ann", "Ann");
};

TEST_F(ReconnectionTest, TheBannerShowsTheKeysWaitLetsItBeLeftAndShowsAFailure) {
    ASSERT_TRUE(shown("bannerButton"));
    EXPECT_EQ(text("bannerButton"), "Se reconnecter");
    EXPECT_FALSE(shown("reconnectionSpinner") || shown("cancelReconnection") || shown("reconnectionError"));

    // The PIN and the held touch make the sign-in stop twice, so that each prompt can be looked
    // at.
    authenticator.setPin("1234");
    authenticator.setTouchHeld(true);
    click("bannerButton");
    awaitPrompt(PasskeySignIn::Prompt::enterPin);
    EXPECT_EQ(text("reconnectionPrompt"), "Saisissez le code PIN de votre clé de sécurité.");
    EXPECT_TRUE(shown("reconnectionSpinner") && shown("cancelReconnection"));
    EXPECT_FALSE(shown("bannerButton")) << "a second sign-in cannot start";
    ASSERT_TRUE(shown("reconnectionPin") && find("reconnectionPin")->hasActiveFocus());
    for (const char digit : std::string("1234")) {
        QTest::keyClick(window, digit);
    }
    QTest::keyClick(window, Qt::Key_Return);
    awaitPrompt(PasskeySignIn::Prompt::touchKey);
    EXPECT_EQ(text("reconnectionPrompt"), "Touchez votre clé de sécurité pour vous connecter.");
    EXPECT_FALSE(shown("reconnectionPin"));
    // The first entry is an attempt without a PIN, made before the user was asked; the second
    // carries the typed digits.
    EXPECT_EQ(authenticator.pinsTried(), (std::vector<std::optional<std::string>>{std::nullopt, "1234"}));

    click("cancelReconnection");
    awaitEnd("the cancelled reconnection");
    EXPECT_FALSE(shown("reconnectionError")) << "cancelling is no failure";
    EXPECT_FALSE(shown("reconnectionPrompt") || shown("reconnectionSpinner") || shown("cancelReconnection"));
    EXPECT_TRUE(shown("bannerButton"));
    EXPECT_TRUE(model->sessionExpired());

    // The server knows another key only: the reconnection fails with the model's text.
    const std::string base = server.baseURL();
    const auto registerKey = [&](const std::string& credentialID) {
        auth.registerPasskey(credentialID, passkey.publicKey, "127.0.0.1", base.substr(0, base.size() - 1));
    };
    registerKey("another-key");
    // Without a PIN or a held touch the attempt runs to its end alone, so no prompt is awaited.
    authenticator.setPin(std::nullopt);
    authenticator.setTouchHeld(false);
    click("bannerButton");
    awaitEnd("the refused reconnection");
    ASSERT_TRUE(model->signInError());
    ASSERT_TRUE(shown("reconnectionError"));
    EXPECT_EQ(text("reconnectionErrorText"), *model->signInError());
    EXPECT_TRUE(shown("bannerButton"));

    registerKey(base64URLEncode(passkey.credentialID));
    // The touch is held again so that the attempt pauses long enough to see that the old error is
    // gone.
    authenticator.setTouchHeld(true);
    click("bannerButton");
    awaitPrompt(PasskeySignIn::Prompt::touchKey);
    EXPECT_FALSE(shown("reconnectionError")) << "the next attempt clears it";
    authenticator.touch();
    awaitEnd("the reconnection");
    EXPECT_FALSE(model->sessionExpired());
    EXPECT_FALSE(shown("statusBanner"));
}

} // namespace
} // namespace lyrelle

/*
 * Tests signing in with a security key, with the user's side and the request's side on different
 * threads. Each request blocks in assertPasskey() on its own thread and shows a prompt, while the
 * main thread turns the event loop until the prompt appears and then touches the key, enters a
 * PIN, chooses an account or cancels. The key is a software one and the sleeps are released by
 * hand. The future then yields the assertion or rethrows the failure.
 */
#include "Base/Sha256.hpp"
#include "Model/PasskeyFailure.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Server/AuthService.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/Eventually.hpp"
#include "Support/FakeAuthenticator.hpp"
#include "Support/HeldSleeper.hpp"

#include <QCoreApplication>
#include <future>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using Prompt = PasskeySignIn::Prompt;

const std::string serverURL = "https://music.example.org/api/";
// The last two bytes make the encoding visible: 0xFB 0xFF is "-_8" in unpadded base64url, as in
// the client data below, but "+/8=" in plain base64.
const Bytes challenge{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFB, 0xFF};
// Compared byte for byte, so the order of the fields and the absence of spaces count. The origin
// is the server's scheme and host, without the path "/api/".
const std::string clientData = R"({"type":"webauthn.get","challenge":"AAECAwQF-_8",)"
                               R"("origin":"https://music.example.org","crossOrigin":false})";

// The presenter over a software key holding one passkey of "music.example.org"; each request runs on
// a thread of its own while the test plays the user on the main thread.
class PasskeySignInTest : public testing::Test {
protected:
    PasskeySignInTest() {
        ann = key.addPasskey("music.example.org", {0xC1}, Bytes{'u', '1'}, "ann@example.org", "Ann");
    }

    // A thread is forced with launch::async: a deferred call would run inside get() on the main
    // thread and wait there for a user who can no longer act. The relying party is captured by
    // value because the request outlives this call.
    std::future<PasskeyAssertion> request(std::string relyingParty = "music.example.org") {
        return std::async(std::launch::async, [this, relyingParty] {
            return presenter.assertPasskey(challenge, relyingParty, serverURL, stop.get_token());
        });
    }

    // Lets the main thread take the presenter's prompts until `prompt` shows.
    void awaitPrompt(Prompt prompt) {
        const bool shown = test::eventually(
            [&] {
                QCoreApplication::processEvents();
                return presenter.prompt() == prompt;
            },
            10s);
        ASSERT_TRUE(shown) << "prompt " << int(prompt) << ", showing " << int(presenter.prompt());
    }

    // get() rethrows on this thread what the request threw on its own. It also uses up the future,
    // so this works once per request.
    static PasskeyFailure failureOf(std::future<PasskeyAssertion>& running) {
        return test::errorThrownBy([&] { running.get(); }, PasskeyFailure::failed("none"));
    }

    test::FakeAuthenticator key;
    FakeClock clock;
    test::HeldSleeper sleeper{clock};
    // Built from the key, the clock and the sleeper, which must therefore be declared above it.
    // With a poll every 500 ms and a wait of 2 s, it gives up after four sleeps.
    PasskeySignIn presenter{key, clock, sleeper, {.keyPoll = 500ms, .keyWait = 2s}};
    std::stop_source stop;
    test::FakeAuthenticator::Passkey ann;
};

TEST_F(PasskeySignInTest, ASignedAssertionCarriesTheClientDataItSigned) {
    // Holding the touch back keeps the request waiting, so the prompt can be observed before the
    // key signs.
    key.setTouchHeld(true);
    auto running = request();
    awaitPrompt(Prompt::touchKey);
    // The prompt shows before the key is asked: a touch before that would be forgotten.
    ASSERT_TRUE(key.awaitTouchWanted());
    key.touch();
    const PasskeyAssertion assertion = running.get();
    EXPECT_EQ(assertion.credentialID, ann.credentialID);
    EXPECT_EQ(std::string(assertion.clientDataJSON.begin(), assertion.clientDataJSON.end()), clientData);
    EXPECT_EQ(assertion.userHandle, Bytes({'u', '1'}));
    const auto rpIdHash = sha256Digest(
        Bytes{'m', 'u', 's', 'i', 'c', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'o', 'r', 'g'});
    // Authenticator data without extensions is 37 bytes: 32 for the SHA-256 hash of the relying
    // party's id, 1 for flags and 4 for the counter. The size is asserted first because the next
    // line reads the first 32.
    ASSERT_EQ(assertion.authenticatorData.size(), 37u);
    EXPECT_TRUE(std::equal(rpIdHash.begin(), rpIdHash.end(), assertion.authenticatorData.begin()));
    awaitPrompt(Prompt::none);

    // A passkey without a user handle gives none.
    key.setTouchHeld(false);
    key.addPasskey("example.org", {0xC2}, std::nullopt, "", "");
    EXPECT_FALSE(request("example.org").get().userHandle);
}

// The comparison ignores case and accepts the host or a parent domain such as "example.org". A
// bare "org", a leading dot, an empty name and a longer name that merely starts with the host are
// refused.
TEST_F(PasskeySignInTest, OnlyTheServersHostOrARegistrableDomainOfItMaySign) {
    key.addPasskey("example.org", {0xC2}, std::nullopt, "ann", "Ann");
    struct Row {
        std::string relyingParty;
        bool signs;
    };
    for (const Row& row :
         {Row{"music.example.org", true}, Row{"MUSIC.example.org", true}, Row{"example.org", true},
          Row{"org", false}, Row{"other.com", false}, Row{"", false}, Row{".example.org", false},
          Row{"music.example.org.evil.com", false}}) {
        auto running = request(row.relyingParty);
        if (row.signs) {
            EXPECT_NO_THROW(running.get()) << row.relyingParty;
            continue;
        }
        const PasskeyFailure failure = failureOf(running);
        EXPECT_EQ(failure.kind(), PasskeyFailure::Kind::notAssociated) << row.relyingParty;
        // An empty relying party is reported as the server's host, so the message still names
        // something.
        EXPECT_EQ(failure.detail(), row.relyingParty.empty() ? "music.example.org" : row.relyingParty);
    }
    // Refused before the key was asked.
    EXPECT_EQ(key.pinsTried().size(), 3u);
}

TEST_F(PasskeySignInTest, WaitsForAKeyThenGivesUpAndPointsToTheBrowser) {
    key.setPlugged(false);
    auto plugged = request();
    awaitPrompt(Prompt::insertKey);
    // The key is plugged in before the sleep is released, so the presenter finds it at its next
    // look.
    key.setPlugged(true);
    sleeper.release();
    EXPECT_EQ(plugged.get().credentialID, ann.credentialID);

    key.setPlugged(false);
    auto absent = request();
    // Four sleeps of 500 ms use up the 2 s allowed for plugging in a key.
    for (int i = 0; i < 4; ++i) {
        sleeper.release();
    }
    const PasskeyFailure failure = failureOf(absent);
    EXPECT_EQ(failure, PasskeyFailure::failed("Aucune clé de sécurité n’est branchée. Branchez-en une ou "
                                              "utilisez « Associer avec le navigateur »."));
}

TEST_F(PasskeySignInTest, AsksForThePinAgainUntilItIsRight) {
    key.setPin("1234");
    auto running = request();
    awaitPrompt(Prompt::enterPin);
    EXPECT_FALSE(presenter.pinRejected());
    presenter.chooseAccount(0); // not what is asked: ignored
    presenter.enterPin(QStringLiteral("0000"));
    // The prompt stays enterPin after a wrong PIN, so waiting for the prompt would succeed at
    // once, before the key has judged it. The rejected flag is what changes.
    const bool rejected = test::eventually(
        [&] {
            QCoreApplication::processEvents();
            return presenter.pinRejected();
        },
        10s);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(presenter.prompt(), Prompt::enterPin);
    presenter.enterPin(QStringLiteral("1234"));
    EXPECT_EQ(running.get().credentialID, ann.credentialID);
    // The first attempt goes out without a PIN, and only the key's refusal makes the presenter ask
    // for one.
    EXPECT_EQ(key.pinsTried(), (std::vector<std::optional<std::string>>{std::nullopt, "0000", "1234"}));
}

// The view's cancel() and the caller's stop request must end in the same failure, at each prompt
// where the request can be waiting here.
TEST_F(PasskeySignInTest, CancellingEndsTheRequestWhereverItWaits) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        Prompt waitsAt;
        std::function<void()> cancel;
    };
    const Row rows[] = {
        {"touch, by the view", [&] { key.setTouchHeld(true); }, Prompt::touchKey,
         [&] { presenter.cancel(); }},
        {"touch, by the caller", [&] { key.setTouchHeld(true); }, Prompt::touchKey,
         [&] { stop.request_stop(); }},
        {"PIN", [&] { key.setPin("1234"); }, Prompt::enterPin, [&] { presenter.cancel(); }},
        {"no key", [&] { key.setPlugged(false); }, Prompt::insertKey, [&] { presenter.cancel(); }},
    };
    for (const Row& row : rows) {
        // Undoes what the previous row arranged, so just one obstacle holds up each request.
        key.setTouchHeld(false);
        key.setPin(std::nullopt);
        key.setPlugged(true);
        // A stop source stays stopped once asked, so reusing it would cancel the rows after it
        // from the start.
        stop = std::stop_source();
        row.arrange();
        auto running = request();
        awaitPrompt(row.waitsAt);
        row.cancel();
        EXPECT_EQ(failureOf(running), PasskeyFailure::cancelled()) << row.name;
        awaitPrompt(Prompt::none);
    }
}

TEST_F(PasskeySignInTest, SeveralPasskeysOnTheKeyLetTheUserChoose) {
    const auto bob = key.addPasskey("music.example.org", {0xC3}, Bytes{'u', '2'}, "bob@example.org", "");
    auto running = request();
    awaitPrompt(Prompt::chooseAccount);
    // An account shows its display name with the user name in brackets, or the user name alone
    // when the display name is empty.
    EXPECT_EQ(presenter.accounts(),
              (QStringList{QStringLiteral("Ann (ann@example.org)"), QStringLiteral("bob@example.org")}));
    presenter.chooseAccount(7); // not an entry: ignored
    // Picks the second entry, so an answer that simply used the first passkey would fail.
    presenter.chooseAccount(1);
    const PasskeyAssertion chosen = running.get();
    EXPECT_EQ(chosen.credentialID, bob.credentialID);
    EXPECT_EQ(chosen.userHandle, Bytes({'u', '2'}));
}

// The refusal must not disturb the request already waiting: the touch afterwards still completes
// the first one, and the presenter then accepts a new one.
TEST_F(PasskeySignInTest, ASecondRequestWhileOneRunsIsRefusedAndTheFirstGoesOn) {
    key.setTouchHeld(true);
    auto first = request();
    awaitPrompt(Prompt::touchKey);
    auto second = request();
    EXPECT_EQ(failureOf(second),
              PasskeyFailure::failed("Une autre demande de clé d’accès est déjà en cours."));
    ASSERT_TRUE(key.awaitTouchWanted());
    key.touch();
    EXPECT_EQ(first.get().credentialID, ann.credentialID);
    // Once it ended the next one runs.
    key.setTouchHeld(false);
    EXPECT_NO_THROW(request().get());
}

TEST_F(PasskeySignInTest, AKeyWithoutAPasskeyOfTheRelyingPartySaysSo) {
    // The key holds Ann's passkey of music.example.org only.
    auto running = request("example.org");
    // "example.org" is an acceptable relying party for this server, so the request gets as far as
    // the key and fails for want of a passkey, not as notAssociated.
    EXPECT_EQ(
        failureOf(running),
        PasskeyFailure::failed("Cette clé de sécurité ne contient aucune clé d’accès pour ce serveur."));
}

} // namespace
} // namespace lyrelle

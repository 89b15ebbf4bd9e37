/*
 * Runs one passkey request on a worker thread while the view, on the main thread, supplies the
 * user's part. `assertPasskey` claims the presenter, checks the relying party, builds and hashes
 * the client data, then goes through `waitForKey`, `askKey` and `pickAssertion`. These publish
 * prompts with `show`; `enterPin` and `chooseAccount` put the answer in a slot under the mutex and
 * wake `awaitAnswer`. The caller's token and `cancel` both feed one stop source per request, which
 * the waits watch.
 */
#include "Model/PasskeySignIn.hpp"

#include "Base/AsciiCase.hpp"
#include "Base/Clock.hpp"
#include "Base/Sha256.hpp"
#include "Base/Sleeper.hpp"
#include "Model/MainThread.hpp"
#include "Model/PasskeyFailure.hpp"
#include "Platform/Authenticator.hpp"
#include "Server/AuthService.hpp"
#include "Server/URLParts.hpp"
#include "Server/WebAuthnClientData.hpp"

namespace lyrelle {
namespace {

using Kind = AuthenticatorError::Kind;

const char* const noKeyMessage =
    "Aucune clé de sécurité n’est branchée. Branchez-en une ou utilisez « Associer avec le navigateur ».";
const char* const busyMessage = "Une autre demande de clé d’accès est déjà en cours.";

// "Zoé" with user name "zoe12" gives "Zoé (zoe12)"; equal names, or only one present, give that
// name once.
QString accountLabel(const KeyAssertion& answer) {
    if (!answer.userDisplayName.empty() && !answer.userName.empty() &&
        answer.userDisplayName != answer.userName) {
        return QString::fromStdString(answer.userDisplayName + " (" + answer.userName + ")");
    }
    const std::string& name = answer.userName.empty() ? answer.userDisplayName : answer.userName;
    return name.empty() ? QStringLiteral("Compte sans nom") : QString::fromStdString(name);
}

} // namespace

PasskeySignIn::PasskeySignIn(Authenticator& authenticator, const Clock& clock, const Sleeper& sleeper,
                             Pacing pacing, QObject* parent)
    : QObject(parent), authenticator_(authenticator), clock_(clock), sleeper_(sleeper), pacing_(pacing) {}

PasskeyAssertion PasskeySignIn::assertPasskey(const std::vector<std::uint8_t>& challenge,
                                              const std::string& relyingParty, const std::string& serverURL,
                                              std::stop_token stop) {
    std::stop_source ownStop;
    {
        std::lock_guard lock(mutex_);
        if (busy_) {
            // Thrown before the guard below exists, so a refused request leaves the running one's
            // prompt and `busy_` untouched.
            throw PasskeyFailure::failed(busyMessage);
        }
        busy_ = true;
        // The copy shares its stop state with `ownStop`, so `cancel` reaches this request and no
        // other.
        requestStop_ = ownStop;
        // An answer given just as an earlier request was cancelled can still sit in its slot; left
        // there, it would answer this request's first question unseen.
        pin_.reset();
        choice_.reset();
    }
    // Whichever way the request ends, the view stops asking and the next request may start.
    const std::unique_ptr<PasskeySignIn, void (*)(PasskeySignIn*)> ends(this, [](PasskeySignIn* self) {
        // `show` locks the mutex itself, so it must run before the lock is taken. Clearing the
        // prompt while still busy also keeps it ahead of whatever the next request posts.
        self->show({});
        std::lock_guard lock(self->mutex_);
        self->busy_ = false;
    });
    const std::stop_token cancelled = ownStop.get_token();
    // If `stop` was requested already, the callback runs right here and the request starts out
    // cancelled. Declared after `ownStop`, it is destroyed first, so its reference stays valid.
    const std::stop_callback forwarded(stop, [&ownStop] { ownStop.request_stop(); });

    // This application is the WebAuthn client: it alone keeps a server from having the key sign for
    // another site, whose login the server could then replay.
    const std::optional<URLParts> server = URLParts::of(serverURL);
    if (!server || !isDomainOf(relyingParty, server->host) || relyingParty.starts_with('.')) {
        // An empty relying party would leave the failure without a name, so the server's host
        // stands in when the URL could be read.
        throw PasskeyFailure::notAssociated(relyingParty.empty() && server ? server->host : relyingParty);
    }
    // A domain's case means nothing, but the key hashes the name as it is given.
    const std::string domain = asciiLowercased(relyingParty);
    const std::string clientData = assertionClientData(challenge, webOrigin(*server));
    // The very bytes that are hashed for the key are also returned: the signature covers their
    // hash, so text built anew with any difference would not verify.
    const Bytes clientDataBytes(clientData.begin(), clientData.end());
    const AssertionRequest request{domain, sha256Digest(clientDataBytes)};

    try {
        waitForKey(cancelled);
        KeyAssertion chosen = pickAssertion(askKey(request, cancelled), cancelled);
        return PasskeyAssertion{std::move(chosen.credentialID), clientDataBytes,
                                std::move(chosen.authenticatorData), std::move(chosen.signature),
                                std::move(chosen.userHandle)};
    } catch (const AuthenticatorError& error) {
        // A stop may surface from the authenticator as another kind of error, so the token is
        // checked too. The `PasskeyFailure` thrown by the helpers is not caught here and reaches
        // the caller as it is.
        if (error.kind() == Kind::cancelled || cancelled.stop_requested()) {
            throw PasskeyFailure::cancelled();
        }
        throw PasskeyFailure::failed(error.kind() == Kind::noKey ? noKeyMessage
                                                                 : error.localizedDescription());
    }
}

void PasskeySignIn::waitForKey(std::stop_token stop) {
    // Steady time keeps a change of the system clock from stretching or cutting the wait. With the
    // default pacing, the key is looked for about 120 times, every 500 ms for 60 s.
    const Clock::SteadyTime deadline = clock_.steadyNow() + pacing_.keyWait;
    while (!authenticator_.hasKey()) {
        if (clock_.steadyNow() >= deadline) {
            throw AuthenticatorError(Kind::noKey);
        }
        show({.prompt = Prompt::insertKey, .pinRejected = false, .accounts = {}});
        if (!sleeper_.sleep(pacing_.keyPoll, stop)) {
            throw PasskeyFailure::cancelled();
        }
    }
}

std::vector<KeyAssertion> PasskeySignIn::askKey(const AssertionRequest& request, std::stop_token stop) {
    // The first attempt goes without a PIN, and the key's error tells whether one is needed. The
    // loop ends with assertions, another kind of error or a cancellation.
    std::optional<std::string> pin;
    for (;;) {
        // `awaitAnswer` can still return a PIN that came in together with a cancellation; this
        // check keeps it from going to the key.
        if (stop.stop_requested()) {
            throw PasskeyFailure::cancelled();
        }
        show({.prompt = Prompt::touchKey, .pinRejected = false, .accounts = {}});
        try {
            return authenticator_.getAssertions(request, pin, stop);
        } catch (const AuthenticatorError& error) {
            if (error.kind() != Kind::pinRequired && error.kind() != Kind::pinInvalid) {
                throw;
            }
            show({.prompt = Prompt::enterPin,
                  .pinRejected = error.kind() == Kind::pinInvalid,
                  .accounts = {}});
            pin = awaitAnswer(pin_, stop);
            if (!pin) {
                throw PasskeyFailure::cancelled();
            }
        }
    }
}

KeyAssertion PasskeySignIn::pickAssertion(std::vector<KeyAssertion> answers, std::stop_token stop) {
    if (answers.size() == 1) {
        return std::move(answers.front());
    }
    QStringList labels;
    for (const KeyAssertion& answer : answers) {
        // Labels keep the order of `answers`, so the index the view sends back selects the
        // matching assertion.
        labels.append(accountLabel(answer));
    }
    show({.prompt = Prompt::chooseAccount, .pinRejected = false, .accounts = labels});
    const std::optional<int> index = awaitAnswer(choice_, stop);
    if (!index) {
        throw PasskeyFailure::cancelled();
    }
    if (*index < 0 || std::size_t(*index) >= answers.size()) {
        throw PasskeyFailure::failed("réponse inattendue du système");
    }
    return std::move(answers[std::size_t(*index)]);
}

template <class T> std::optional<T> PasskeySignIn::awaitAnswer(std::optional<T>& slot, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The wait returns the predicate's value, so an answer already in the slot wins over a stop,
    // and false means stopped with no answer.
    if (!answered_.wait(lock, stop, [&] { return slot.has_value(); })) {
        return std::nullopt;
    }
    // Emptying the slot makes the next question wait for a new answer; otherwise a rejected PIN
    // would be sent again without the user being asked.
    std::optional<T> answer = std::exchange(slot, std::nullopt);
    asked_ = Prompt::none;
    return answer;
}

void PasskeySignIn::show(Shown shown) {
    {
        std::lock_guard lock(mutex_);
        // Set before the prompt is posted, so an answer is accepted as soon as the view can show
        // the question.
        asked_ = shown.prompt;
    }
    postToMain(this, [shown = std::move(shown)](PasskeySignIn& self) {
        // `waitForKey` shows the same prompt at each poll; without this comparison the view would
        // be signalled every time.
        if (self.prompt_ == shown.prompt && self.pinRejected_ == shown.pinRejected &&
            self.accounts_ == shown.accounts) {
            return;
        }
        self.prompt_ = shown.prompt;
        self.pinRejected_ = shown.pinRejected;
        self.accounts_ = shown.accounts;
        emit self.promptChanged();
    });
}

void PasskeySignIn::enterPin(const QString& pin) {
    std::lock_guard lock(mutex_);
    if (!busy_ || asked_ != Prompt::enterPin) {
        return;
    }
    pin_ = pin.toStdString();
    // Only the first answer counts: a second call before the next prompt finds nothing asked and
    // is dropped.
    asked_ = Prompt::none;
    answered_.notify_all();
}

void PasskeySignIn::chooseAccount(int index) {
    std::lock_guard lock(mutex_);
    // `accounts_` belongs to the main thread, which is also where this runs; the mutex covers the
    // other members read here.
    if (!busy_ || asked_ != Prompt::chooseAccount || index < 0 || index >= accounts_.size()) {
        return;
    }
    choice_ = index;
    asked_ = Prompt::none;
    answered_.notify_all();
}

void PasskeySignIn::cancel() {
    std::stop_source request;
    {
        std::lock_guard lock(mutex_);
        if (!busy_) {
            return;
        }
        // Copied so that the stop is requested outside the lock, since `request_stop` runs the
        // registered callbacks on this thread. If the request ends in between, stopping its own
        // source does not touch the next one.
        request = requestStop_;
    }
    // Wakes a wait for the view, a key poll, and a key waiting for its touch.
    request.request_stop();
}

} // namespace lyrelle

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lyrelle {

class Authenticator;
class Clock;
class Sleeper;
struct AssertionRequest;
struct KeyAssertion;
struct PasskeyAssertion;

// The passkey presenter: has a security key sign a server's login challenge, and shows the view
// what the user must do meanwhile (plug in a key, touch it, type its PIN, pick an account).
//
// Threading: `assertPasskey` blocks and runs on a worker thread, never the main thread; one request
// runs at a time. Everything else (the properties, their signals, `enterPin`, `chooseAccount`,
// `cancel`) belongs to the main thread; the worker posts its prompts there. The authenticator, the
// clock and the sleeper must outlive the presenter, and no request may run when it goes.
class PasskeySignIn final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Prompt prompt READ prompt NOTIFY promptChanged)
    Q_PROPERTY(bool pinRejected READ pinRejected NOTIFY promptChanged)
    Q_PROPERTY(QStringList accounts READ accounts NOTIFY promptChanged)

public:
    // What the view asks of the user.
    enum class Prompt { none, insertKey, touchKey, enterPin, chooseAccount };
    Q_ENUM(Prompt)

    struct Pacing {
        // Between two looks for a plugged-in key.
        std::chrono::milliseconds keyPoll{500};
        // How long a request waits for a key before it fails.
        std::chrono::milliseconds keyWait{60'000};
    };

    PasskeySignIn(Authenticator& authenticator, const Clock& clock, const Sleeper& sleeper, Pacing pacing,
                  QObject* parent = nullptr);

    // Has a security key sign `challenge` for `relyingParty`, as the WebAuthn client of the server
    // at `serverURL` (whose origin goes into the signed client data). Throws PasskeyFailure:
    // `notAssociated` when the relying party is neither the server's host nor a registrable domain
    // it belongs to; `cancelled` when the user or `stop` cancels; `failed` with a French message
    // otherwise, also at once when another request runs.
    PasskeyAssertion assertPasskey(const std::vector<std::uint8_t>& challenge,
                                   const std::string& relyingParty, const std::string& serverURL,
                                   std::stop_token stop);

    Prompt prompt() const { return prompt_; }
    // With `enterPin`: the last PIN was wrong.
    bool pinRejected() const { return pinRejected_; }
    // With `chooseAccount`: one entry per passkey on the key, in the key's order.
    const QStringList& accounts() const { return accounts_; }

    // Answers `enterPin`; ignored when no PIN is asked.
    void enterPin(const QString& pin);
    // Answers `chooseAccount` with an index of `accounts`; ignored when no choice is asked.
    void chooseAccount(int index);
    // Ends the running request with `cancelled`; nothing when none runs.
    void cancel();

signals:
    void promptChanged();

private:
    struct Shown {
        Prompt prompt = Prompt::none;
        bool pinRejected = false;
        QStringList accounts;
    };

    void show(Shown shown);
    KeyAssertion pickAssertion(std::vector<KeyAssertion> answers, std::stop_token stop);
    std::vector<KeyAssertion> askKey(const AssertionRequest& request, std::stop_token stop);
    void waitForKey(std::stop_token stop);
    // Waits for the view's answer to the prompt shown; none when the request is cancelled.
    template <class T> std::optional<T> awaitAnswer(std::optional<T>& slot, std::stop_token stop);

    Authenticator& authenticator_;
    const Clock& clock_;
    const Sleeper& sleeper_;
    const Pacing pacing_;

    // Guards what the worker and the main thread share: the request and the view's answers.
    std::mutex mutex_;
    std::condition_variable_any answered_;
    bool busy_ = false;
    std::stop_source requestStop_;
    std::optional<std::string> pin_;
    std::optional<int> choice_;
    // What the worker asks now, so that a late answer to an earlier prompt is ignored.
    Prompt asked_ = Prompt::none;

    // Main thread.
    Prompt prompt_ = Prompt::none;
    bool pinRejected_ = false;
    QStringList accounts_;
};

} // namespace lyrelle

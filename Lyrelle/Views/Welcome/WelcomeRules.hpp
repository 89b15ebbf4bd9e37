#pragma once

#include "Model/PasskeySignIn.hpp"

#include <QString>
#include <QUrl>

namespace lyrelle::WelcomeRules {

// What the welcome screen shows in place of its sign-in buttons, by the model's sign-in state.
enum class State {
    idle,      // the buttons, enabled
    signingIn, // the buttons, disabled, with a spinner
    waiting,   // the pairing panel with its code
};

State state(bool signingIn, bool hasDeviceLink);

// "Une page s’est ouverte sur <host> …", with "le serveur" for an address without a host.
QString pairingText(const QUrl& serverURL);
// The privacy note, then the whole server address on a line of its own.
QString noteText(const QUrl& serverURL);
// What the user must do with the security key; empty while nothing is asked.
QString passkeyPromptText(PasskeySignIn::Prompt prompt, bool pinRejected);

} // namespace lyrelle::WelcomeRules

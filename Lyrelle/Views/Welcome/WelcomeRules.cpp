/*
 * Stateless functions that turn sign-in flags, prompts and the server address into what the
 * welcome screen displays. WelcomeVM reads the current values from the model and settings and
 * passes them in at each call, so a result depends on the arguments alone.
 */
#include "Views/Welcome/WelcomeRules.hpp"

namespace lyrelle::WelcomeRules {

// A link counts only during a sign-in: (false, true) is still idle, so a leftover link cannot hold
// the pairing panel open.
State state(bool signingIn, bool hasDeviceLink) {
    if (!signingIn) {
        return State::idle;
    }
    return hasDeviceLink ? State::waiting : State::signingIn;
}

QString pairingText(const QUrl& serverURL) {
    // host() leaves out the scheme, port and path, which noteText shows.
    const QString host = serverURL.host();
    return QStringLiteral("Une page s’est ouverte sur ") +
           (host.isEmpty() ? QStringLiteral("le serveur") : host) +
           QStringLiteral(". Connectez-vous avec votre clé d’accès, vérifiez que le code est le même, puis "
                          "autorisez.");
}

QString noteText(const QUrl& serverURL) {
    return QStringLiteral(
               "Lecteur privé : aucun compte n’est créé ici. Votre clé de sécurité reste chez vous ; "
               "le serveur ne reçoit qu’une signature.\nServeur : ") +
           serverURL.toString();
}

QString passkeyPromptText(PasskeySignIn::Prompt prompt, bool pinRejected) {
    switch (prompt) {
    case PasskeySignIn::Prompt::none:
        return {};
    case PasskeySignIn::Prompt::insertKey:
        return QStringLiteral("Branchez votre clé de sécurité.");
    case PasskeySignIn::Prompt::touchKey:
        return QStringLiteral("Touchez votre clé de sécurité pour vous connecter.");
    case PasskeySignIn::Prompt::enterPin:
        return pinRejected
                   ? QStringLiteral("Code PIN incorrect. Saisissez à nouveau le code PIN de votre clé.")
                   : QStringLiteral("Saisissez le code PIN de votre clé de sécurité.");
    case PasskeySignIn::Prompt::chooseAccount:
        return QStringLiteral("Choisissez le compte avec lequel vous connecter.");
    }
    // Reached by a value with no case above, which then shows no text.
    return {};
}

} // namespace lyrelle::WelcomeRules

#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;
struct WireDeviceStart;

// The welcome screen: which block shows by the model's sign-in state, its texts, and the two ways of
// signing in with their cancels. It holds no sign-in logic; the model's flows publish their state.
//
// Threading: main thread only.
class WelcomeVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // "idle", "signingIn" or "waiting" (the pairing panel).
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString userCode READ userCode NOTIFY changed)
    Q_PROPERTY(QString pairingText READ pairingText NOTIFY changed)
    // The pairing page's address as the server sent it, and whether "Rouvrir la page" may open it;
    // when it may not, the view shows the address as text.
    Q_PROPERTY(QString verificationUrl READ verificationUrl NOTIFY changed)
    Q_PROPERTY(bool reopenable READ reopenable NOTIFY changed)
    // Empty when the last attempt left no error.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    // What the security key needs from the user, empty while it needs nothing; with the PIN field
    // or the accounts on the key to choose from.
    Q_PROPERTY(QString passkeyPrompt READ passkeyPrompt NOTIFY changed)
    Q_PROPERTY(bool asksPin READ asksPin NOTIFY changed)
    Q_PROPERTY(QStringList accounts READ accounts NOTIFY changed)

public:
    using ViewModel::ViewModel;

    QString state() const;
    QString userCode() const;
    QString pairingText() const;
    QString verificationUrl() const;
    bool reopenable() const;
    QString errorText() const;
    QString noteText() const;
    QString passkeyPrompt() const;
    bool asksPin() const;
    QStringList accounts() const;

    // Start a sign-in; nothing unless idle, so a held Return key starts one.
    Q_INVOKABLE void startPasskey();
    Q_INVOKABLE void startBrowser();
    // Opens the pairing page again, only when `reopenable`.
    Q_INVOKABLE void reopenPage();
    // Ends the pairing: the panel goes at once, the buttons come back once the flow has wound up.
    Q_INVOKABLE void cancelPairing();
    // Ends a sign-in that has no panel yet, the security key's wait included.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void enterPin(const QString& pin);
    Q_INVOKABLE void chooseAccount(int index);

signals:
    void changed();

private:
    void attach(AppContext& context) override;
    // The pairing in progress, or null.
    const WireDeviceStart* link() const;
};

} // namespace lyrelle

#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Shell/BannerRules.hpp"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The status banner's row, following the model live, and its button's action. While the
// expired session's reconnection runs, what the security key asks and a way to cancel; once it
// has failed, the model's text.
//
// Threading: main thread only.
class StatusBannerVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY rowChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY rowChanged)
    Q_PROPERTY(int tint READ tint NOTIFY rowChanged)
    Q_PROPERTY(QString text READ text NOTIFY rowChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY rowChanged)
    // The passkey sign-in that "Se reconnecter" started is running.
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectionChanged)
    // The welcome screen's texts for the key, empty while it asks nothing; with the PIN field or
    // the key's accounts to choose from.
    Q_PROPERTY(QString passkeyPrompt READ passkeyPrompt NOTIFY reconnectionChanged)
    Q_PROPERTY(bool asksPin READ asksPin NOTIFY reconnectionChanged)
    Q_PROPERTY(QStringList accounts READ accounts NOTIFY reconnectionChanged)
    // Why the last reconnection failed; empty when it did not, or once the next one starts.
    Q_PROPERTY(QString errorText READ errorText NOTIFY reconnectionChanged)

public:
    using ViewModel::ViewModel;

    bool shown() const { return row_.has_value(); }
    QString symbol() const { return banner_.symbol; }
    int tint() const { return int(banner_.tint); }
    QString text() const { return banner_.text; }
    QString buttonTitle() const { return banner_.buttonTitle; }
    bool reconnecting() const;
    QString passkeyPrompt() const;
    bool asksPin() const;
    QStringList accounts() const;
    QString errorText() const;

    // The shown row's button: sign in again, or leave offline mode (the setting, then
    // connectivity, then an account refresh). Nothing while a reconnection runs.
    Q_INVOKABLE void activate();
    // Ends the reconnection, the security key's wait included.
    Q_INVOKABLE void cancelReconnection();
    Q_INVOKABLE void enterPin(const QString& pin);
    Q_INVOKABLE void chooseAccount(int index);

signals:
    void rowChanged();
    void reconnectionChanged();

private:
    void attach(AppContext& context) override;
    void follow();
    bool expiredSessionShown() const { return row_ == BannerRules::Row::sessionExpired; }

    std::optional<BannerRules::Row> row_;
    BannerRules::Banner banner_{};
};

} // namespace lyrelle

/*
 * Chooses the one banner row to show from the library, session and connectivity state, and turns
 * the banner's controls into actions. In attach, the signals that can change the row go through
 * follow, which caches row_ and its banner_, while the sign-in signals are passed straight on as
 * reconnectionChanged. The reconnection getters cache nothing: they read the model on each call
 * and give empty or false results unless the expired-session row is showing.
 */
#include "Views/Shell/StatusBannerVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/OfflineMode.hpp"
#include "Views/Welcome/WelcomeRules.hpp"

namespace lyrelle {

void StatusBannerVM::attach(AppContext& context) {
    AppModel* app = context.app();
    connect(app, &AppModel::libraryRootAvailableChanged, this, &StatusBannerVM::follow);
    connect(app, &AppModel::sessionExpiredChanged, this, &StatusBannerVM::follow);
    connect(app, &AppModel::isOnlineChanged, this, &StatusBannerVM::follow);
    connect(context.settings(), &AppSettings::forcedOfflineChanged, this, &StatusBannerVM::follow);
    connect(app, &AppModel::signingInChanged, this, &StatusBannerVM::reconnectionChanged);
    connect(app, &AppModel::signInErrorChanged, this, &StatusBannerVM::reconnectionChanged);
    connect(&app->passkeys(), &PasskeySignIn::promptChanged, this, &StatusBannerVM::reconnectionChanged);
    // The signals report later changes only, so the first row has to be worked out here.
    follow();
}

void StatusBannerVM::follow() {
    const AppModel& app = *context_->app();
    const auto row = BannerRules::row(app.libraryRootAvailable(), app.sessionExpired(),
                                      context_->settings()->forcedOffline(), app.isOnline());
    // A signal that leaves the row as it was ends here, without making the bindings read the
    // banner again.
    if (row == row_) {
        return;
    }
    row_ = row;
    banner_ = row ? BannerRules::banner(*row) : BannerRules::Banner{};
    emit rowChanged();
    // reconnecting and the getters built on it also depend on row_, so a new row can change them
    // without any sign-in signal.
    emit reconnectionChanged();
}

bool StatusBannerVM::reconnecting() const {
    // The row test comes first for two reasons: a sign-in running under another row does not
    // count, and row_ stays empty until follow has run, so context_ is not read before then.
    return expiredSessionShown() && context_->app()->signingIn();
}

QString StatusBannerVM::passkeyPrompt() const {
    if (!reconnecting()) {
        return {};
    }
    const PasskeySignIn& passkeys = context_->app()->passkeys();
    return WelcomeRules::passkeyPromptText(passkeys.prompt(), passkeys.pinRejected());
}

bool StatusBannerVM::asksPin() const {
    return reconnecting() && context_->app()->passkeys().prompt() == PasskeySignIn::Prompt::enterPin;
}

QStringList StatusBannerVM::accounts() const {
    if (!reconnecting() || context_->app()->passkeys().prompt() != PasskeySignIn::Prompt::chooseAccount) {
        return {};
    }
    return context_->app()->passkeys().accounts();
}

QString StatusBannerVM::errorText() const {
    return expiredSessionShown() && !reconnecting() ? context_->app()->signInError().value_or(QString())
                                                    : QString();
}

void StatusBannerVM::activate() {
    if (!row_ || reconnecting()) {
        return;
    }
    AppActions& actions = *context_->actions();
    switch (*row_) {
    case BannerRules::Row::sessionExpired:
        actions.signInWithPasskey();
        break;
    case BannerRules::Row::offlineChosen:
        chooseOfflineMode(actions, false);
        break;
    // These rows have nothing to activate. They are listed instead of a default so that compiler
    // switch warnings can point out a row added later.
    case BannerRules::Row::libraryFolderMissing:
    case BannerRules::Row::serverUnreachable:
        break;
    }
}

void StatusBannerVM::cancelReconnection() {
    if (reconnecting()) {
        context_->actions()->cancelSignIn();
    }
}

void StatusBannerVM::enterPin(const QString& pin) {
    // A PIN is passed on only while the key is asking for one; a late or repeated call does
    // nothing.
    if (asksPin()) {
        context_->app()->passkeys().enterPin(pin);
    }
}

void StatusBannerVM::chooseAccount(int index) {
    if (reconnecting()) {
        context_->app()->passkeys().chooseAccount(index);
    }
}

} // namespace lyrelle

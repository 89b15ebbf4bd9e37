/*
 * Turns four conditions of the model and settings into at most one banner row. Every change signal
 * leads to follow, which reads all four afresh, asks BannerRules for the row and emits rowChanged
 * only when it differs. activate then acts on the row stored last, so the button matches what is
 * displayed.
 */
#include "Views/StatusBannerVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Views/AppActions.hpp"
#include "Views/AppContext.hpp"
#include "Views/OfflineMode.hpp"

namespace lyrelle {

void StatusBannerVM::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "StatusBannerVM", "the context is set once");
    context_ = context;
    AppModel* app = context->app();
    connect(app, &AppModel::libraryRootAvailableChanged, this, &StatusBannerVM::follow);
    connect(app, &AppModel::sessionExpiredChanged, this, &StatusBannerVM::follow);
    connect(app, &AppModel::isOnlineChanged, this, &StatusBannerVM::follow);
    connect(context->settings(), &AppSettings::forcedOfflineChanged, this, &StatusBannerVM::follow);
    // The signals report only later changes, so the first row has to be computed here.
    follow();
    emit contextChanged();
}

void StatusBannerVM::follow() {
    const AppModel& app = *context_->app();
    const auto row = BannerRules::row(app.libraryRootAvailable(), app.sessionExpired(),
                                      context_->settings()->forcedOffline(), app.isOnline());
    if (row == row_) {
        return;
    }
    row_ = row;
    // The banner is replaced before the signal, since bindings read it back at once; with no row
    // it returns to its defaults.
    banner_ = row ? BannerRules::banner(*row) : BannerRules::Banner{};
    emit rowChanged();
}

void StatusBannerVM::activate() {
    if (!row_) {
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
    // These two rows have no action, so activating them does nothing.
    case BannerRules::Row::libraryFolderMissing:
    case BannerRules::Row::serverUnreachable:
        break;
    }
}

} // namespace lyrelle

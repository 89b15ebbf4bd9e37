/*
 * Feeds the sync footer by taking a fresh Status snapshot from the model and settings on each read
 * and passing it to SyncFooterRules. Nothing is cached, so attach only has to relay each source's
 * change as the single statusChanged signal that all the properties share.
 */
#include "Views/Shell/SyncFooterVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DateTexts.hpp"
#include "Views/Shell/SyncFooterRules.hpp"

namespace lyrelle {

void SyncFooterVM::attach(AppContext& context) {
    AppModel* app = context.app();
    // One list can hold these signals because their member pointers share a type; a signal with
    // other parameters needs its own connect.
    for (const auto changed :
         {&AppModel::sessionExpiredChanged, &AppModel::isOnlineChanged, &AppModel::syncingChanged,
          &AppModel::pendingChangesChanged, &AppModel::lastSyncChanged, &AppModel::accountChanged}) {
        connect(app, changed, this, &SyncFooterVM::statusChanged);
    }
    connect(context.settings(), &AppSettings::forcedOfflineChanged, this, &SyncFooterVM::statusChanged);
}

SyncFooterRules::Status SyncFooterVM::status() const {
    if (!context_) {
        // The default snapshot is offline with nothing pending, so without a context the dot is
        // gray, the text is "Hors ligne" and canSync is false.
        return {};
    }
    const AppModel& app = *context_->app();
    return {.forcedOffline = context_->settings()->forcedOffline(),
            .sessionExpired = app.sessionExpired(),
            .isOnline = app.isOnline(),
            .syncing = app.syncing(),
            .pendingChanges = app.pendingChanges(),
            .lastSync = app.lastSync()};
}

int SyncFooterVM::dot() const {
    return int(SyncFooterRules::dot(status()));
}

QString SyncFooterVM::accountName() const {
    const auto& account = context_ ? context_->app()->account() : std::nullopt;
    return account ? QString::fromStdString(account->displayName) : QString();
}

QString SyncFooterVM::text() const {
    return SyncFooterRules::text(status(), DateTexts::frenchLocale(), QTimeZone::systemTimeZone());
}

bool SyncFooterVM::syncing() const {
    return status().syncing;
}

bool SyncFooterVM::canSync() const {
    return SyncFooterRules::canSync(status());
}

void SyncFooterVM::sync() {
    // This test also covers a missing context, which makes canSync false before context_ is used.
    if (canSync()) {
        context_->actions()->performSync();
    }
}

} // namespace lyrelle

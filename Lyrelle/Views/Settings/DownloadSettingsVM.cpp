/*
 * Translates between the stored download settings and the page's controls: a count becomes a
 * picker index for display, and a chosen index becomes a count again. The getters read the
 * settings at each call, so attach only has to pass on the change signals.
 */
#include "Views/Settings/DownloadSettingsVM.hpp"

#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/OfflineMode.hpp"
#include "Views/Settings/DownloadSettingsRules.hpp"

namespace lyrelle {

void DownloadSettingsVM::attach(AppContext& context) {
    AppSettings* settings = context.settings();
    connect(settings, &AppSettings::maxConcurrentDownloadsChanged, this,
            &DownloadSettingsVM::concurrencyChanged);
    connect(settings, &AppSettings::streamCacheLimitGBChanged, this, &DownloadSettingsVM::cacheLimitChanged);
}

int DownloadSettingsVM::concurrencyIndex() const {
    // Without a context the picker stands on entry 0, one download.
    return context_ ? DownloadSettingsRules::concurrencyIndex(context_->settings()->maxConcurrentDownloads())
                    : 0;
}

QString DownloadSettingsVM::cacheLimitText() const {
    return context_ ? DownloadSettingsRules::cacheLimitText(context_->settings()->streamCacheLimitGB())
                    : QString();
}

void DownloadSettingsVM::chooseConcurrency(int index) {
    // With 1 to 8 downloads on offer the valid indexes are 0 to 7, and index 7 stores 8.
    if (!context_ || index < 0 ||
        index > DownloadSettingsRules::mostDownloads - DownloadSettingsRules::fewestDownloads) {
        // Nothing was stored; the signal makes the picker read the stored entry again.
        emit concurrencyChanged();
        return;
    }
    // Stores, then reaches the running download manager on the session's command worker.
    context_->app()->setMaxConcurrentDownloads(index + DownloadSettingsRules::fewestDownloads);
}

void DownloadSettingsVM::chooseOfflineMode(bool on) {
    if (context_) {
        // The qualified name reaches the free function; unqualified, lookup would stop at this
        // member of the same name.
        lyrelle::chooseOfflineMode(*context_->actions(), on);
    }
}

} // namespace lyrelle

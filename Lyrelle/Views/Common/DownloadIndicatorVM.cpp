/*
 * Recomputes one track's indicator from its inputs and the model's running downloads. The setters
 * and the model's progress signal all lead to follow(), which announces the indicator only when
 * the result differs.
 */
#include "Views/Common/DownloadIndicatorVM.hpp"

#include "Library/DownloadState.hpp"
#include "Model/AppModel.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

void DownloadIndicatorVM::attach(AppContext& context) {
    connect(context.app(), &AppModel::liveProgressChanged, this, &DownloadIndicatorVM::follow);
    // The signal tells only of later changes, so a download already running is picked up here.
    follow();
}

void DownloadIndicatorVM::setTrackID(const QString& id) {
    if (id == trackID_) {
        return;
    }
    trackID_ = id;
    // Sent before follow(), so a directly connected listener still reads the previous indicator.
    emit inputChanged();
    follow();
}

void DownloadIndicatorVM::setDownloadState(const QString& state) {
    if (state == downloadState_) {
        return;
    }
    downloadState_ = state;
    emit inputChanged();
    follow();
}

void DownloadIndicatorVM::setRemovedRemotely(bool removed) {
    if (removed == removedRemotely_) {
        return;
    }
    removedRemotely_ = removed;
    emit inputChanged();
    follow();
}

void DownloadIndicatorVM::follow() {
    std::optional<LiveProgress> live;
    // Until the context arrives, the stored state alone decides.
    if (context_) {
        const LiveProgressMap& running = context_->app()->liveProgress();
        if (const auto entry = running.find(trackID_.toStdString()); entry != running.end()) {
            live = entry->second;
        }
    }
    const auto indicator = DownloadIndicatorRules::indicator(
        live, downloadStateFromText(downloadState_.toStdString()), removedRemotely_);
    if (indicator == indicator_) {
        return;
    }
    indicator_ = indicator;
    emit indicatorChanged();
}

} // namespace lyrelle

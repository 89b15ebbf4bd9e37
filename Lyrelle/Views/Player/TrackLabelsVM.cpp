/*
 * Recomputes three label texts from the playback controller when one of four player signals fires,
 * and tells QML only if at least one text differs. Nothing is patched piecemeal: follow builds the
 * full set each time, then compares it with the stored one.
 */
#include "Views/Player/TrackLabelsVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Player/TrackLabelRules.hpp"

namespace lyrelle {

void TrackLabelsVM::attach(AppContext& context) {
    // Not the position: the labels change with the track, its source and its decoding only.
    PlaybackModel* player = context.app()->playbackModel();
    for (auto changed : {&PlaybackModel::queueChanged, &PlaybackModel::sourceKindChanged,
                         &PlaybackModel::isRenditionChanged, &PlaybackModel::infoChanged}) {
        connect(player, changed, this, &TrackLabelsVM::follow);
    }
    // The signals report later changes only, so a track already current needs this first pass.
    follow();
}

void TrackLabelsVM::follow() {
    QString title;
    QString symbol;
    QString quality;
    // Without a context or a current track the three texts stay empty, which clears earlier labels
    // below.
    if (context_) {
        const PlaybackController& playback = context_->app()->playback();
        if (const Track* track = playback.currentTrack()) {
            // No source leaves title and symbol empty, yet the quality is still filled in.
            if (const auto source = TrackLabelRules::source(playback.sourceKind(), playback.isRendition())) {
                title = source->title;
                symbol = source->symbol;
            }
            quality = TrackLabelRules::quality(*track, playback.info(), playback.isRendition());
        }
    }
    // Several signals may fire for one track change; equal texts stop here and no binding is
    // evaluated again.
    if (title == sourceTitle_ && symbol == sourceSymbol_ && quality == quality_) {
        return;
    }
    // All three are stored before the signal, since its listeners read them together.
    sourceTitle_ = title;
    sourceSymbol_ = symbol;
    quality_ = quality;
    emit labelsChanged();
}

} // namespace lyrelle

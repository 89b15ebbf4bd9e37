/*
 * Holds the current track's lyrics and the highlighted line. A queue change goes through load()
 * and fetch() to the session, whose answer comes back to apply() and, if its run is still the
 * latest, to setLyrics(). Position changes take a shorter path, straight to updateCurrentLine().
 * The playback state is read through the context, so loading starts in attach().
 */
#include "Views/NowPlaying/LyricsVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/NowPlaying/LyricsRules.hpp"

#include <QVariantMap>
#include <utility>

namespace lyrelle {

LyricsVM::LyricsVM(QObject* parent) : ViewModel(parent) {}

LyricsVM::~LyricsVM() = default;

void LyricsVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    connect(app.playbackModel(), &PlaybackModel::queueChanged, this, &LyricsVM::load);
    connect(app.playbackModel(), &PlaybackModel::positionChanged, this, [this] { updateCurrentLine(true); });
    // Opening or closing a session asks again, for the same track too.
    connect(&app, &AppModel::phaseChanged, this, [this] {
        load_.cancel();
        load();
    });
    // Going online or offline can change the empty texts, but does not by itself load the lyrics
    // again.
    connect(&app, &AppModel::isOnlineChanged, this, &LyricsVM::emptyStateChanged);
    load();
}

bool LyricsVM::hasLines() const {
    return LyricsRules::hasLines(lyrics_);
}

// Follows hasLines(), so lines held by lyrics that are not in the ready state are not handed out.
QVariantList LyricsVM::lines() const {
    QVariantList lines;
    if (!hasLines()) {
        return lines;
    }
    for (const LyricLine& line : lyrics_->lines) {
        lines.append(QVariantMap{{QStringLiteral("t"), qint64(line.t)},
                                 {QStringLiteral("text"), QString::fromStdString(line.text)}});
    }
    return lines;
}

QString LyricsVM::emptyTitle() const {
    return LyricsRules::emptyStateFor(lyrics_, context_ && context_->app()->isOnline()).title;
}

QString LyricsVM::emptyMessage() const {
    return LyricsRules::emptyStateFor(lyrics_, context_ && context_->app()->isOnline()).message;
}

void LyricsVM::seekToLine(int index) {
    // The index comes from the view, so it is checked against the lines held now before it is
    // used.
    if (!context_ || !hasLines() || index < 0 || index >= int(lyrics_->lines.size())) {
        return;
    }
    // Line starts are in milliseconds and the seek takes seconds: 1500 becomes 1.5.
    context_->app()->playbackModel()->seek(double(lyrics_->lines[std::size_t(index)].t) / 1000);
}

void LyricsVM::load() {
    const Track* current = context_->app()->playback().currentTrack();
    load_.start(current ? QString::fromStdString(current->id) : QString(),
                [this](const KeyedTask::Run& run) { fetch(run); });
}

void LyricsVM::fetch(const KeyedTask::Run& run) {
    AppModel& app = *context_->app();
    const Track* track = app.playback().currentTrack();
    // With no track or no session there is nobody to ask, so the old lines and the spinner go at
    // once.
    if (!track || !app.session()) {
        setLyrics(std::nullopt);
        setLoading(false);
        return;
    }
    // The lines shown stay until the answer comes: no spinner over them.
    setLoading(!lyrics_);
    // Beside the page reads, not behind them: a server slow to answer holds up no page.
    app.askSession(run.stop,
                   [track = *track, guard = QPointer(this),
                    number = run.number](LibrarySession& session) -> std::function<void()> {
                       // The capture's initialiser does the reading, while the session is at hand;
                       // the returned function only delivers the result. The guard is tested there
                       // because this object may be gone by then.
                       return [guard, number, lyrics = session.lyrics(track)]() mutable {
                           if (guard) {
                               guard->apply(number, std::move(lyrics));
                           }
                       };
                   });
}

void LyricsVM::apply(std::uint64_t run, std::optional<Lyrics> lyrics) {
    // An answer for a track that is no longer current never replaces the current track's lines.
    if (run != load_.runCount()) {
        return;
    }
    setLyrics(std::move(lyrics));
    setLoading(false);
}

void LyricsVM::setLyrics(std::optional<Lyrics> lyrics) {
    // An equal answer emits nothing, so the view keeps its lines; apply() still ends the loading.
    if (lyrics == lyrics_) {
        return;
    }
    // Must be read before the move below, because hasLines() looks at lyrics_.
    const bool wereShown = hasLines();
    lyrics_ = std::move(lyrics);
    emit lyricsChanged();
    emit emptyStateChanged();
    // Lines that replace lines are followed; lines that appear are not scrolled to.
    updateCurrentLine(wereShown);
}

void LyricsVM::setLoading(bool loading) {
    if (loading == loading_) {
        return;
    }
    loading_ = loading;
    emit loadingChanged();
}

void LyricsVM::updateCurrentLine(bool follows) {
    // Testing hasLines() first avoids reading the position, and the context, when there is nothing
    // to highlight.
    const int index =
        hasLines() ? LyricsRules::currentLine(lyrics_->lines, context_->app()->playback().position()) : -1;
    // Position changes that stay within one line stop here and emit no signal.
    if (index == currentIndex_) {
        return;
    }
    currentIndex_ = index;
    emit currentIndexChanged();
    if (follows && index >= 0) {
        emit follow(index);
    }
}

} // namespace lyrelle

/*
 * Collects what the signal-path panel needs from the player, the app and the settings, and
 * publishes the built result to QML. Signals take one of two ways: those that can move the
 * downloaded file go through locate(), which looks it up and then rebuilds; the others go straight
 * to rebuild(), which reuses the path found last. rebuild() takes a fresh snapshot each time and
 * emits changed() only when the built texts differ.
 */
#include "Views/NowPlaying/SignalPathVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/PlaybackModel.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/AppContext.hpp"

#include <QDir>
#include <QVariantMap>

namespace lyrelle {

SignalPathVM::SignalPathVM(QObject* parent) : ViewModel(parent) {}

SignalPathVM::~SignalPathVM() = default;

void SignalPathVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    PlaybackModel* playback = app.playbackModel();
    AppSettings& settings = app.settings();
    // These go to locate() alone, since it ends in rebuild(); connecting them to both would build
    // the path twice.
    for (auto signal : {&PlaybackModel::queueChanged, &PlaybackModel::sourceKindChanged}) {
        connect(playback, signal, this, &SignalPathVM::locate);
    }
    connect(&app, &AppModel::libraryRevisionChanged, this, &SignalPathVM::locate);
    connect(&app, &AppModel::phaseChanged, this, &SignalPathVM::locate);
    // These can fire often while a track streams, so they skip the file lookup.
    for (auto signal : {&PlaybackModel::infoChanged, &PlaybackModel::isRenditionChanged,
                        &PlaybackModel::bufferedFractionChanged, &PlaybackModel::outputSampleRateChanged,
                        &PlaybackModel::engineSettingsChanged}) {
        connect(playback, signal, this, &SignalPathVM::rebuild);
    }
    connect(&app, &AppModel::outputDevicesChanged, this, &SignalPathVM::rebuild);
    for (auto signal : {&AppSettings::outputDeviceUIDChanged, &AppSettings::normalizeChanged,
                        &AppSettings::volumeChanged}) {
        connect(&settings, signal, this, &SignalPathVM::rebuild);
    }
    // Shows the present state at once, without waiting for a first signal.
    locate();
}

// Converts path_ anew on each read. The map keys are what QML reads by name, so renaming one means
// changing the bindings too.
QVariantList SignalPathVM::sections() const {
    QVariantList sections;
    for (const SignalPathSection& section : path_.sections) {
        QVariantList rows;
        for (const SignalPathRow& row : section.rows) {
            rows.append(
                QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
        }
        sections.append(
            QVariantMap{{QStringLiteral("title"), section.title}, {QStringLiteral("rows"), rows}});
    }
    return sections;
}

// A stat: only when the track, the library or the session changes.
void SignalPathVM::locate() {
    const AppModel& app = *context_->app();
    const Track* track = app.playback().currentTrack();
    // Holding the shared pointer keeps the session alive through the lookup below, even if the app
    // lets go of it.
    const std::shared_ptr<LibrarySession> session = app.session();
    // Without a track or a session the last path is cleared, so that rebuild() cannot show the
    // file of an earlier track.
    localFile_ = track && session ? session->storage().localFileURL(*track) : std::nullopt;
    rebuild();
}

void SignalPathVM::rebuild() {
    const AppModel& app = *context_->app();
    const PlaybackController& player = app.playback();
    const Track* track = player.currentTrack();
    // The track is copied into the inputs, so they do not point into the player.
    SignalPathInputs inputs{.track = track ? std::optional<Track>(*track) : std::nullopt,
                            .info = player.info(),
                            .sourceKind = player.sourceKind(),
                            .isRendition = player.isRendition(),
                            .bufferedFraction = player.bufferedFraction(),
                            .outputSampleRate = player.outputSampleRate(),
                            .engine = player.settings(),
                            .normalize = app.settings().normalize(),
                            .volume = app.settings().volume(),
                            .device = app.currentOutputDevice(),
                            .localFile = localFile_,
                            .home = QDir::homePath()};
    SignalPath path = buildSignalPath(inputs);
    // Compares the finished texts, not the raw inputs: a received share going from 0.421 to 0.428
    // still reads 42 %, so QML is not told to rebuild its rows.
    if (path == path_) {
        return;
    }
    // Stored before the signal, because the bindings read path_ while it is being emitted.
    path_ = std::move(path);
    emit changed();
}

} // namespace lyrelle

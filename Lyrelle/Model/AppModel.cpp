/*
 * Carries the application from start-up through its periodic tick to shutdown, and announces
 * changes of its observable state. start builds the API client on the work executor and hands it
 * to finishStart on the main thread, which starts the probe, the online mirror and the tick, then
 * opens a session or shows the welcome screen. The threads and callbacks set up on the way change
 * the model's state through postToMain. The setters share assign, which emits a signal only when
 * the value differs.
 */
#include "Model/AppModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackEngine.hpp"
#include "Base/ErrorText.hpp"
#include "Base/Executor.hpp"
#include "Base/Uuid.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppSettings.hpp"
#include "Model/AudioOutputs.hpp"
#include "Model/DownloadNotifier.hpp"
#include "Model/ExternalArtwork.hpp"
#include "Model/OpenSession.hpp"
#include "Model/PasskeySignIn.hpp"
#include "Model/PlaybackModel.hpp"
#include "Model/UserDefaults.hpp"
#include "Platform/Fido2Authenticator.hpp"
#include "Server/KeychainCredentialStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/AuthService.hpp"
#include "Server/Connectivity.hpp"
#include "Server/FileCredentialStore.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace lyrelle {
namespace {

constexpr double snapshotPositionStep = 5; // seconds

// The snapshot needs no saving: same queue, index, modes, and a position less than 5 s away. The
// cheap fields go first; the id lists are compared last, by size and then element by element.
bool savedAlready(const PlaybackSnapshot& saved, const PlaybackSnapshot& now) {
    // With 12.0 s saved, 16.9 s needs no save and 17.0 s does. The distance is absolute, so a jump
    // backwards counts as well.
    return saved.index == now.index && saved.shuffle == now.shuffle && saved.repeatMode == now.repeatMode &&
           std::abs(saved.position - now.position) < snapshotPositionStep && saved.trackIDs == now.trackIDs;
}

} // namespace

// What the start-up work hands back to the main thread.
struct AppModel::Started {
    // Built on the work executor, then moved into the model by finishStart.
    std::unique_ptr<APIClient> api;
    std::optional<Credential> credential;
};

std::filesystem::path AppModel::expandingTilde(const QString& path) {
    // With the home folder "/home/me", "~/Music" becomes "/home/me/Music". A form such as
    // "~other/Music" is not expanded and stays a literal path.
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
        return std::filesystem::path((QDir::homePath() + path.mid(1)).toStdString());
    }
    return std::filesystem::path(path.toStdString());
}

std::filesystem::path AppModel::dataDirectory(const UserDefaults& defaults) {
    if (const auto configured = defaults.string(QStringLiteral("LyrelleDataDir"))) {
        return expandingTilde(*configured);
    }
    // The generic location carries no application name, so the folder is appended here; its two
    // names keep a debug build's data apart from a release build's.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(base.toStdString()) / (isDebugBuild ? "Lyrelle Debug" : "Lyrelle");
}

// Only the debug branch reads defaults, hence the attribute: a release build leaves the parameter
// unused.
std::unique_ptr<CredentialStore>
AppModel::makeCredentialStore([[maybe_unused]] const UserDefaults& defaults) {
#ifdef LYRELLE_DEBUG_BUILD
    if (defaults.string(QStringLiteral("LyrelleDataDir"))) {
        return std::make_unique<FileCredentialStore>(dataDirectory(defaults) / FileCredentialStore::fileName);
    }
#endif
    return std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::forApplication());
}

QString AppModel::errorMessage(const std::exception_ptr& error) {
    // Rethrowing is the way to learn the exception's type. The pointer must hold an exception, so
    // a caller whose callback gets a null pointer for success has to test it first.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        switch (apiError.kind()) {
        case APIError::Kind::offline:
            return QStringLiteral("serveur injoignable");
        case APIError::Kind::unauthenticated:
            return QStringLiteral("session expirée");
        case APIError::Kind::http:
            return QString::fromStdString(apiError.message());
        case APIError::Kind::invalidResponse:
            // Leaves the switch for the general description below, which also serves every
            // exception that is not an APIError.
            break;
        }
    } catch (...) {
    }
    return QString::fromStdString(localizedDescription(error));
}

// Members are initialised in the order the class declares them, not in the order written here.
// passkeys_ is built from authenticator_, clock_, sleeper_ and timings_, so it must stay declared
// after all four. The clock and sleeper pointers are dereferenced at once and must not be null.
AppModel::AppModel(UserDefaults& defaults, Parts parts, QObject* parent)
    : QObject(parent), defaults_(defaults), timings_(parts.timings),
      settings_(std::make_unique<AppSettings>(defaults)), connectivity_(std::move(parts.connectivity)),
      engine_(std::move(parts.engine)), outputs_(std::move(parts.outputs)),
      credentials_(std::move(parts.credentials)), notifier_(std::move(parts.notifier)),
      externalArtwork_(std::make_shared<ExternalArtwork>()), work_(std::move(parts.work)),
      clock_(*parts.clock), sleeper_(*parts.sleeper),
      openURL_(parts.openURL ? std::move(parts.openURL)
                             : std::function<void(const QUrl&)>(
                                   [](const QUrl& url) { QDesktopServices::openUrl(url); })),
      authenticator_(parts.authenticator ? std::move(parts.authenticator)
                                         : std::make_unique<Fido2Authenticator>()),
      passkeys_(std::make_unique<PasskeySignIn>(*authenticator_, clock_, sleeper_,
                                                PasskeySignIn::Pacing{timings_.keyPoll, timings_.keyWait})) {
    // The player is created with empty resolver and checks; the placeholders are installed before
    // it starts, and a session brings its own later.
    playback_ = std::make_unique<PlaybackController>(
        mainThread_, *engine_, Clock::system(), PlaybackController::Resolver{},
        PlaybackController::OfflineCheck{}, PlaybackController::OnlineCheck{});
    installPlaceholderResolvers();
    playback_->setOnPlayed([this](const Track& track, std::int64_t listenedMs, bool completed,
                                  SourceKind kind) { storePlayRecord(track, listenedMs, completed, kind); });
    playback_->observe([this](PlaybackProperty property) {
        if (property == PlaybackProperty::queue) {
            // Makes the next tick take a snapshot even if the position has hardly moved.
            queueEdited_ = true;
        }
        // Views follow the player through this signal: the player cannot drop an observer.
        if (property == PlaybackProperty::queue || property == PlaybackProperty::isPlaying) {
            emit playerStateChanged();
        }
    });
    playback_->start();
    playbackModel_ = std::make_unique<PlaybackModel>(*playback_, *settings_);
    // Set before finishStart starts the probe, so a saved offline choice already holds by then.
    connectivity_->setForcedOffline(settings_->forcedOffline());
    tickTimer_.setInterval(timings_.tick);
    connect(&tickTimer_, &QTimer::timeout, this, &AppModel::tick);
    // One timeout gives one sync pass, and starting the timer again while it runs pushes that pass
    // back.
    syncDebounce_.setSingleShot(true);
    syncDebounce_.setInterval(timings_.syncDebounce);
    connect(&syncDebounce_, &QTimer::timeout, this, [this] { performSync(false); });
}

// The body ends the session and the probe. The sign-in flow, the work executor and the online
// mirror end after it, as the members go in reverse order of declaration.
AppModel::~AppModel() {
    // Blocking work gives up, and the probe, which uses the client, ends before the client goes.
    stopping_.request_stop();
    if (open_) {
        // The session's work ends soon once it is closed; its workers are joined here, while the
        // player and its executor, to which resolutions still report, are there. Closing waits for
        // the downloads' threads and releasing joins the session's own: both run off the main
        // thread, which only waits for them.
        std::shared_ptr<LibrarySession> session = open_->session;
        std::jthread([&session] { session->close(); }).join();
        // The local pointer still holds the session here, so dropping open_ does not release it on
        // the main thread; the next thread does that.
        open_.reset();
        std::jthread([last = std::move(session)]() mutable { last.reset(); }).join();
    }
    connectivity_->stop();
}

void AppModel::start() {
    // A second run would find credentials_ already moved out.
    if (started_) {
        return;
    }
    started_ = true;
    std::optional<std::string> developmentToken;
    if constexpr (isDebugBuild) {
        // Read on the main thread, so that the posted work uses only a copy of it.
        if (const auto token = defaults_.string(QStringLiteral("LyrelleDevToken"))) {
            developmentToken = token->toStdString();
        }
    }
    auto started = std::make_shared<Started>();
    // A unique_ptr captured directly would make the callable move-only; behind a shared_ptr it
    // stays copyable.
    auto store = std::make_shared<std::unique_ptr<CredentialStore>>(std::move(credentials_));
    work_->post([this, started, store, developmentToken,
                 baseURL = settings_->serverURL().toString(QUrl::FullyEncoded).toStdString(),
                 stop = stopping_.get_token()] {
        // Loading the stored credential may wait on the keyring.
        started->api = std::make_unique<APIClient>(baseURL, std::move(*store), *connectivity_);
        // Going through the event loop sets the flag on the main thread, whichever thread meets
        // the refusal.
        started->api->setUnauthenticatedHandler(
            [this] { postToMain(this, [](AppModel& model) { model.setSessionExpired(true); }); });
        if (developmentToken) {
            // A token a developer supplies at run time; storing it or confirming it may fail.
            Credential development{.serverURL = started->api->baseURL(),
                                   .sessionToken = *developmentToken,
                                   .csrfToken = {},
                                   .account = Account{.role = "listener"},
                                   .expiresAt = std::nullopt};
            try {
                started->api->adopt(development);
                // A failure here, for instance with the server out of reach, does not stop the
                // start-up.
                AuthService(*started->api).refresh(stop);
            } catch (const std::exception&) {
            }
        }
        // Read last, so that it reflects what adopt and refresh left behind.
        started->credential = started->api->currentCredential();
        postToMain(this, [started](AppModel& model) { model.finishStart(*started); });
    });
}

// Runs on the main thread once the client exists. The phase leaves launching through the last
// branch, or through openSession.
void AppModel::finishStart(Started& started) {
    api_ = std::move(started.api);
    // The probe keeps a reference to the client, so api_ is assigned first, and the destructor
    // stops the probe before the client goes.
    connectivity_->start([&api = *api_](std::stop_token stop) { return api.probe(std::move(stop)); },
                         Connectivity::defaultProbeInterval);
    startOnlineMirror();
    // Fetches the first list directly; later ones follow the observer set just below.
    refreshOutputDevices();
    outputs_->observe([this] { postToMain(this, [](AppModel& model) { model.refreshOutputDevices(); }); });
    tickTimer_.start();
    // An account without an id does not count as signed in. The development credential is built
    // with a role and no id, so it opens a session only if the account has gained one by now.
    if (started.credential && !started.credential->account.id.empty()) {
        openSession(started.credential->account);
    } else {
        setPhase(Phase::signedOut);
    }
}

void AppModel::startOnlineMirror() {
    onlineMirror_ =
        std::jthread([this, states = connectivity_->states()](const std::stop_token& stop) mutable {
            // The condition tests whether there is a value, not whether it is true: a report of
            // "offline" keeps the loop going, and only an empty result ends it and the thread.
            while (const auto online = states.next(stop)) {
                postToMain(this, [online = *online](AppModel& model) { model.noteOnline(online); });
            }
        });
}

// Refreshes the account only on a change from offline to online with the main window up. isOnline_
// starts true, so the reports true, false, true cause one refresh, at the third.
void AppModel::noteOnline(bool online) {
    // Has to be read before the setter overwrites it.
    const bool wasOnline = isOnline_;
    setIsOnline(online);
    if (phase_ == Phase::ready && online && !wasOnline) {
        refreshAccount();
    }
}

void AppModel::tick() {
    matchSampleRate();
    savePlaybackSnapshot();
    emit ticked();
}

void AppModel::matchSampleRate() {
    const std::optional<DecoderInfo>& info = playback_->info();
    if (!settings_->matchSampleRate() || !info || lastMatchedInfo_ == info) {
        return;
    }
    // Noted before the attempt, so one format is tried once and not on every tick. A following
    // track with equal decoder info changes nothing.
    lastMatchedInfo_ = info;
    const QString& uid = settings_->outputDeviceUID();
    // An empty choice and a chosen device that is not listed both end at the default output.
    const std::optional<OutputDevice> chosen =
        uid.isEmpty() ? std::nullopt : outputs_->device(uid.toStdString());
    const std::uint32_t device = chosen ? chosen->id : outputs_->defaultOutputID();
    // The device's rate is compared first, so no work is posted when it already fits.
    if (outputs_->sampleRate(device) != info->sampleRate) {
        // Confirming the new rate can take up to a second; a failure waits for the next format.
        work_->post(
            [&outputs = *outputs_, device, rate = info->sampleRate] { outputs.setSampleRate(device, rate); });
    }
}

// Runs on each tick and passes three gates: the session's playback is restored, something may have
// changed, and the new snapshot really differs from the last one.
void AppModel::savePlaybackSnapshot() {
    // Until the session's saved playback is restored, the player's queue is not the session's: it
    // would be saved over the stored one.
    if (open_ && !open_->restored) {
        return;
    }
    // The player announces every change of its queue, current item and modes; while they stand
    // still only the position can call for a save, so a long queue's ids are not copied every tick.
    if (lastSavedSnapshot_ && !queueEdited_ &&
        std::abs(playback_->position() - lastSavedSnapshot_->position) < snapshotPositionStep) {
        return;
    }
    // Cleared even if nothing gets saved: a queue edited and put back as it was is caught by the
    // full comparison below.
    queueEdited_ = false;
    PlaybackSnapshot snapshot = playback_->snapshot();
    if (lastSavedSnapshot_ && savedAlready(*lastSavedSnapshot_, snapshot)) {
        return;
    }
    lastSavedSnapshot_ = std::move(snapshot);
    // The text is built here on the main thread, so the worker does not touch lastSavedSnapshot_.
    postInOrder([text = lastSavedSnapshot_->text()](LibrarySession& session) {
        session.store().setValue(PlaybackSnapshot::storeKey, text);
    });
}

void AppModel::toast(const QString& text, bool isError) {
    const Toast added{QString::fromStdString(makeUuid()), text, isError};
    QList<Toast> shown = toasts_;
    shown.append(added);
    setToasts(shown);
    // With three toasts shown, a fourth makes the size 4 and mid(1) drops the oldest. The list is
    // therefore announced twice, first with four entries and then with three.
    if (toasts_.size() >= 4) {
        setToasts(toasts_.mid(toasts_.size() - 3));
    }
    // The toast is found by its id, since its place may have shifted. If it was already pushed
    // out, the list stays equal and nothing is announced. Passing this as context drops the
    // timer's call once the model is gone.
    QTimer::singleShot(isError ? timings_.errorToast : timings_.toast, this, [this, id = added.id] {
        QList<Toast> kept = toasts_;
        kept.removeIf([&id](const Toast& toast) { return toast.id == id; });
        setToasts(kept);
    });
}

void AppModel::navigate(const Route& route) {
    setShowNowPlaying(false);
    // Only the top page is compared: with A then B on the path, navigating to A pushes it a second
    // time, while navigating to B merely closes the panel.
    if (!path_.isEmpty() && path_.last() == route) {
        return;
    }
    QList<Route> next = path_;
    next.append(route);
    setPath(next);
}

void AppModel::refreshOutputDevices() {
    setOutputDevices(outputs_->outputDevices());
    const QString& uid = settings_->outputDeviceUID();
    // An empty identifier means following the system, so the default output is applied again on
    // each refresh and a new system default is taken up.
    if (uid.isEmpty()) {
        outputs_->setOutputDevice(outputs_->defaultOutputID());
        return;
    }
    // The identifier is converted once in the capture rather than for each device.
    const bool listed =
        std::any_of(outputDevices_.begin(), outputDevices_.end(),
                    [id = uid.toStdString()](const OutputDevice& device) { return device.uid == id; });
    if (listed) {
        return;
    }
    // Forgetting the choice sends the next refresh down the branch above, so the toast appears
    // once and the device does not take the sound back by merely returning.
    settings_->setOutputDeviceUID(QString());
    outputs_->setOutputDevice(outputs_->defaultOutputID());
    toast(QStringLiteral("Sortie audio déconnectée : retour à la sortie du système."), false);
}

// MARK: properties

template <class T> void AppModel::assign(T& field, const T& value, void (AppModel::*changed)()) {
    // Written as "not equal" so that a NaN, never equal to itself, is announced.
    if (!(field == value)) {
        // Stored before the signal, so a slot that reads the property sees the new value, and one
        // that sets the same value again ends the chain.
        field = value;
        emit(this->*changed)();
    }
}

void AppModel::setPhase(Phase phase) {
    assign(phase_, phase, &AppModel::phaseChanged);
}
void AppModel::setAccount(const std::optional<Account>& account) {
    assign(account_, account, &AppModel::accountChanged);
}
// Only stores and announces; the account refresh on coming back online belongs to noteOnline.
void AppModel::setIsOnline(bool online) {
    assign(isOnline_, online, &AppModel::isOnlineChanged);
}
void AppModel::setSessionExpired(bool expired) {
    assign(sessionExpired_, expired, &AppModel::sessionExpiredChanged);
}
void AppModel::setLibraryRevision(qint64 revision) {
    assign(libraryRevision_, revision, &AppModel::libraryRevisionChanged);
}
// The lists are compared by content, so a reload that finds the same playlists announces nothing.
void AppModel::setPlaylists(const std::vector<Playlist>& playlists) {
    assign(playlists_, playlists, &AppModel::playlistsChanged);
}
void AppModel::setLiveProgress(const LiveProgressMap& progress) {
    assign(liveProgress_, progress, &AppModel::liveProgressChanged);
}
void AppModel::setDownloadSpeed(double bytesPerSecond) {
    assign(downloadSpeed_, bytesPerSecond, &AppModel::downloadSpeedChanged);
}
void AppModel::setActiveDownloads(int count) {
    assign(activeDownloads_, count, &AppModel::activeDownloadsChanged);
}
void AppModel::setSyncing(bool syncing) {
    assign(syncing_, syncing, &AppModel::syncingChanged);
}
void AppModel::setLastSync(const std::optional<Timestamp>& time) {
    assign(lastSync_, time, &AppModel::lastSyncChanged);
}
void AppModel::setPendingChanges(qint64 count) {
    assign(pendingChanges_, count, &AppModel::pendingChangesChanged);
}
void AppModel::setToasts(const QList<Toast>& toasts) {
    assign(toasts_, toasts, &AppModel::toastsChanged);
}
void AppModel::setSelection(const std::optional<SidebarItem>& item) {
    assign(selection_, item, &AppModel::selectionChanged);
}
// Replaces the whole path; navigate builds the longer list first, so one push gives one signal.
void AppModel::setPath(const QList<Route>& path) {
    assign(path_, path, &AppModel::pathChanged);
}
void AppModel::setSearchText(const QString& text) {
    assign(searchText_, text, &AppModel::searchTextChanged);
}
void AppModel::setShowNowPlaying(bool show) {
    assign(showNowPlaying_, show, &AppModel::showNowPlayingChanged);
}
void AppModel::setShowQueue(bool show) {
    assign(showQueue_, show, &AppModel::showQueueChanged);
}
void AppModel::setOutputDevices(const std::vector<OutputDevice>& devices) {
    assign(outputDevices_, devices, &AppModel::outputDevicesChanged);
}
void AppModel::setLibraryRootAvailable(bool available) {
    assign(libraryRootAvailable_, available, &AppModel::libraryRootAvailableChanged);
}
void AppModel::setDeviceLink(const std::optional<WireDeviceStart>& link) {
    assign(deviceLink_, link, &AppModel::deviceLinkChanged);
}
// None and an empty text compare unequal, so going from one to the other is announced.
void AppModel::setSignInError(const std::optional<QString>& text) {
    assign(signInError_, text, &AppModel::signInErrorChanged);
}
void AppModel::setSigningIn(bool signingIn) {
    assign(signingIn_, signingIn, &AppModel::signingInChanged);
}
// None and 0.0 differ too, so a progress that begins at 0 is announced.
void AppModel::setMoveProgress(const std::optional<double>& progress) {
    assign(moveProgress_, progress, &AppModel::moveProgressChanged);
}

} // namespace lyrelle

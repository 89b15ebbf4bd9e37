#pragma once

#include "Audio/DecoderInfo.hpp"
#include "Platform/OutputDevice.hpp"
#include "Audio/PlaybackSnapshot.hpp"
#include "Audio/SourceKind.hpp"
#include "Base/Clock.hpp"
#include "Base/Sleeper.hpp"
#include "Base/Timestamp.hpp"
#include "Server/Account.hpp"
#include "Library/Album.hpp"
#include "Library/Playlist.hpp"
#include "Library/Track.hpp"
#include "Model/DownloadNotifier.hpp"
#include "Model/MainThread.hpp"
#include "Model/Route.hpp"
#include "Model/SidebarItem.hpp"
#include "Model/Timings.hpp"
#include "Model/Toast.hpp"
#include "Platform/Authenticator.hpp"
#include "Server/WireDevicePairing.hpp"
#include "Storage/LiveProgress.hpp"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lyrelle {

class APIClient;
class AppSettings;
class AudioOutputs;
class Connectivity;
class CredentialStore;
class Executor;
class ExternalArtwork;
class LibrarySession;
class LibraryStore;
class OpenSession;
class StorageManager;
class PasskeySignIn;
class PlaybackController;
class PlaybackEngine;
class PlaybackModel;
class UserDefaults;
class WorkerPool;

// Running downloads by track id.
using LiveProgressMap = std::map<std::string, LiveProgress>;

// The state of the running application that every window, menu and view follows, and the
// collaborators it owns for the life of the process.
//
// Every observable value is a property with a change signal; assigning a value equal to the current
// one (a NaN is never equal) stores it and announces nothing.
//
// Threading: main thread only. Blocking work (the credential store, the network, the output
// device's rate, opening and closing a library session) runs on the `work` executor, and the open
// session's calls on that session's own workers; results come back through the main thread's event
// loop and are dropped once the model (or, for a session's calls, that session) is gone. The
// destructor stops every thread that could still post to the model before its members go.
class AppModel final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Model/PlaybackModel.hpp")
    Q_PROPERTY(Phase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(std::optional<lyrelle::Account> account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool sessionExpired READ sessionExpired WRITE setSessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(
        qint64 libraryRevision READ libraryRevision WRITE setLibraryRevision NOTIFY libraryRevisionChanged)
    Q_PROPERTY(
        std::vector<lyrelle::Playlist> playlists READ playlists WRITE setPlaylists NOTIFY playlistsChanged)
    Q_PROPERTY(lyrelle::LiveProgressMap liveProgress READ liveProgress WRITE setLiveProgress NOTIFY
                   liveProgressChanged)
    Q_PROPERTY(double downloadSpeed READ downloadSpeed WRITE setDownloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(
        int activeDownloads READ activeDownloads WRITE setActiveDownloads NOTIFY activeDownloadsChanged)
    Q_PROPERTY(
        bool downloadsPaused READ downloadsPaused WRITE setDownloadsPaused NOTIFY downloadsPausedChanged)
    Q_PROPERTY(bool syncing READ syncing WRITE setSyncing NOTIFY syncingChanged)
    Q_PROPERTY(
        std::optional<lyrelle::Timestamp> lastSync READ lastSync WRITE setLastSync NOTIFY lastSyncChanged)
    Q_PROPERTY(qint64 pendingChanges READ pendingChanges WRITE setPendingChanges NOTIFY pendingChangesChanged)
    Q_PROPERTY(QList<lyrelle::Toast> toasts READ toasts WRITE setToasts NOTIFY toastsChanged)
    Q_PROPERTY(std::optional<lyrelle::SidebarItem> selection READ selection WRITE setSelection NOTIFY
                   selectionChanged)
    Q_PROPERTY(QList<lyrelle::Route> path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showNowPlaying READ showNowPlaying WRITE setShowNowPlaying NOTIFY showNowPlayingChanged)
    Q_PROPERTY(bool showQueue READ showQueue WRITE setShowQueue NOTIFY showQueueChanged)
    Q_PROPERTY(std::vector<lyrelle::OutputDevice> outputDevices READ outputDevices WRITE setOutputDevices
                   NOTIFY outputDevicesChanged)
    Q_PROPERTY(bool libraryRootAvailable READ libraryRootAvailable WRITE setLibraryRootAvailable NOTIFY
                   libraryRootAvailableChanged)
    Q_PROPERTY(std::optional<lyrelle::WireDeviceStart> deviceLink READ deviceLink WRITE setDeviceLink NOTIFY
                   deviceLinkChanged)
    Q_PROPERTY(
        std::optional<QString> signInError READ signInError WRITE setSignInError NOTIFY signInErrorChanged)
    Q_PROPERTY(bool signingIn READ signingIn WRITE setSigningIn NOTIFY signingInChanged)
    Q_PROPERTY(
        std::optional<double> moveProgress READ moveProgress WRITE setMoveProgress NOTIFY moveProgressChanged)
    // The player as the views observe it.
    Q_PROPERTY(lyrelle::PlaybackModel* playback READ playbackModel CONSTANT)

public:
    // Which root screen shows: a spinner until start-up decides, the welcome screen, the main window.
    enum class Phase { launching, signedOut, ready };
    Q_ENUM(Phase)

    // What the model is built over; main() passes the system's objects, tests their own.
    struct Parts {
        std::unique_ptr<Connectivity> connectivity;
        std::unique_ptr<PlaybackEngine> engine;
        // Moves `engine`'s sound between devices; goes before it.
        std::unique_ptr<AudioOutputs> outputs;
        std::unique_ptr<CredentialStore> credentials;
        // Runs blocking work in the order it is posted, off the main thread.
        std::unique_ptr<Executor> work;
        Timings timings;
        // Told when the downloads ran dry; none: nobody is told.
        std::unique_ptr<DownloadNotifier> notifier{};

        // Sign-in. The security keys; none: the USB keys of this computer.
        std::unique_ptr<Authenticator> authenticator{};
        // Pace the browser pairing's polls and the wait for a security key; must outlive the model.
        const Clock* clock = &Clock::system();
        const Sleeper* sleeper = &Sleeper::system();
        // Shows a pairing's verification page in the browser; none: the desktop's default browser.
        std::function<void(const QUrl&)> openURL{};
    };

#ifdef LYRELLE_DEBUG_BUILD
    static constexpr bool isDebugBuild = true;
#else
    static constexpr bool isDebugBuild = false;
#endif

    // `LyrelleDataDir` with a leading "~" expanded, in every build; otherwise the XDG data folder
    // followed by "Lyrelle" ("Lyrelle Debug" in a debug build). Creates nothing.
    static std::filesystem::path dataDirectory(const UserDefaults& defaults);
    // The development file "dev-session.json" in the data folder in a debug build with
    // `LyrelleDataDir` set; otherwise the Secret Service item of the application.
    static std::unique_ptr<CredentialStore> makeCredentialStore(const UserDefaults& defaults);
    // The French text shown for a failure; callers put their own prefix in front of it.
    static QString errorMessage(const std::exception_ptr& error);

    // Reads the settings from `defaults` (which must outlive the model), applies the forced-offline
    // and audio settings and starts the player. The phase is `launching`.
    AppModel(UserDefaults& defaults, Parts parts, QObject* parent = nullptr);
    ~AppModel() override;

    // Loads the stored credential (and, in a debug build, confirms a development token) off the main
    // thread, then starts watching the server, the online state and the output devices, starts the
    // tick, and leaves `launching`. Called once.
    void start();
    // One beat of the 0.5 s tick: sample-rate matching and the playback snapshot.
    void tick();

    // Appends a toast and removes it after its delay; only the newest three stay.
    void toast(const QString& text, bool isError);
    // Closes the now-playing panel and pushes `route` unless it is already on top.
    void navigate(const Route& route);
    // Lists the output devices; when the chosen one has gone, falls back to the system's output.
    void refreshOutputDevices();

    // Opens the account's library off the main thread; a failure shows its text on the welcome
    // screen. Then wires the session to the player, starts its observers and its periodic sync,
    // loads the playlists and restores the saved playback (without playing), shows the main window,
    // starts the downloads and, when the server is reachable, refreshes the account.
    void openSession(const Account& account);
    // Loads the playlists and whether the library folder is there; nothing without a session.
    // `then` runs on the main thread once they are assigned.
    void reloadPlaylists(std::function<void()> then = {});
    // Confirms the session with the server, then syncs; 401 marks the session expired, any other
    // failure changes nothing.
    void refreshAccount();
    // One sync pass, unless no session is open, a pass runs, the server is out of reach or the
    // session expired: then nothing changes. Reports its outcome as toasts and prunes the stream
    // cache after a success. `done` runs on the main thread once the pass's outcome is applied (or at
    // once when nothing ran), unless the session closed meanwhile.
    void performSync(bool full, std::function<void()> done = {});
    // A sync pass once `syncDebounce` passed without a further request.
    void scheduleSync();
    // Ends the open session: its observers, timers and work stop, the play queue and the last saved
    // snapshot are dropped, the player goes back to playing opened files only, the session closes off the
    // main thread, and the account, playlists, live progress and navigation are reset.
    void teardownSession();
    // The open session, or none.
    std::shared_ptr<LibrarySession> session() const;

    AppSettings& settings() const {
        return *settings_;
    }
    // The user defaults the settings are read from; the views keep their own keys there.
    UserDefaults& defaults() const {
        return defaults_;
    }
    Connectivity& connectivity() const {
        return *connectivity_;
    }
    PlaybackController& playback() const {
        return *playback_;
    }
    PlaybackModel* playbackModel() const {
        return playbackModel_.get();
    }
    AudioOutputs& outputs() const {
        return *outputs_;
    }
    // None until start has loaded the stored credential.
    APIClient* api() const {
        return api_.get();
    }
    const std::optional<PlaybackSnapshot>& lastSavedSnapshot() const {
        return lastSavedSnapshot_;
    }

    Phase phase() const {
        return phase_;
    }
    const std::optional<Account>& account() const {
        return account_;
    }
    bool isOnline() const {
        return isOnline_;
    }
    bool sessionExpired() const {
        return sessionExpired_;
    }
    qint64 libraryRevision() const {
        return libraryRevision_;
    }
    const std::vector<Playlist>& playlists() const {
        return playlists_;
    }
    const LiveProgressMap& liveProgress() const {
        return liveProgress_;
    }
    double downloadSpeed() const {
        return downloadSpeed_;
    }
    int activeDownloads() const {
        return activeDownloads_;
    }
    bool downloadsPaused() const {
        return downloadsPaused_;
    }
    bool syncing() const {
        return syncing_;
    }
    const std::optional<Timestamp>& lastSync() const {
        return lastSync_;
    }
    // The wall clock the views read the time of day from.
    const Clock& clock() const {
        return clock_;
    }
    // Paces the views' periodic refreshes.
    const Sleeper& sleeper() const {
        return sleeper_;
    }
    qint64 pendingChanges() const {
        return pendingChanges_;
    }
    const QList<Toast>& toasts() const {
        return toasts_;
    }
    const std::optional<SidebarItem>& selection() const {
        return selection_;
    }
    const QList<Route>& path() const {
        return path_;
    }
    const QString& searchText() const {
        return searchText_;
    }
    bool showNowPlaying() const {
        return showNowPlaying_;
    }
    bool showQueue() const {
        return showQueue_;
    }
    const std::vector<OutputDevice>& outputDevices() const {
        return outputDevices_;
    }
    bool libraryRootAvailable() const {
        return libraryRootAvailable_;
    }
    const std::optional<WireDeviceStart>& deviceLink() const {
        return deviceLink_;
    }
    const std::optional<QString>& signInError() const {
        return signInError_;
    }
    bool signingIn() const {
        return signingIn_;
    }
    const std::optional<double>& moveProgress() const {
        return moveProgress_;
    }

    void setPhase(Phase phase);
    void setAccount(const std::optional<Account>& account);
    void setIsOnline(bool online);
    void setSessionExpired(bool expired);
    void setLibraryRevision(qint64 revision);
    void setPlaylists(const std::vector<Playlist>& playlists);
    void setLiveProgress(const LiveProgressMap& progress);
    void setDownloadSpeed(double bytesPerSecond);
    void setActiveDownloads(int count);
    void setSyncing(bool syncing);
    void setLastSync(const std::optional<Timestamp>& time);
    void setPendingChanges(qint64 count);
    void setToasts(const QList<Toast>& toasts);
    void setSelection(const std::optional<SidebarItem>& item);
    void setPath(const QList<Route>& path);
    void setSearchText(const QString& text);
    void setShowNowPlaying(bool show);
    void setShowQueue(bool show);
    void setOutputDevices(const std::vector<OutputDevice>& devices);
    void setLibraryRootAvailable(bool available);
    void setDeviceLink(const std::optional<WireDeviceStart>& link);
    void setSignInError(const std::optional<QString>& text);
    void setSigningIn(bool signingIn);
    void setMoveProgress(const std::optional<double>& progress);

    // --- Playback, output, library and download commands
    // Each acts only while a session is open, unless it says otherwise, and returns at once: the
    // store and download work runs on the session's workers in the order the commands were given,
    // and what follows it (a toast, a sync request) comes back to the main thread, dropped once the
    // session is gone. Tracks opened from disk are never favourites, playlist entries or downloads.

    // What keeping the whole library offline still needs.
    struct DownloadEstimate {
        std::int64_t needed = 0; // bytes still to download
        std::int64_t free = 0;   // free bytes on the library folder's volume
        std::int64_t tracks = 0; // tracks still to download
        bool operator==(const DownloadEstimate&) const = default;
    };

    // Plays `tracks` from `start` (a position in `tracks`); offline or with "downloaded only" on, only
    // those available offline, starting at the same item when it is one of them, else at the first:
    // the disk is looked at off the main thread, and the queue changes once that is done, unless a
    // later play came first. `shuffle` none keeps the queue's shuffle flag; true starts at random.
    void play(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle);
    // Saves the choice (empty: the system's output) and moves the player there, or to the system's
    // output when the device is not listed.
    void selectOutput(const QString& uid);
    // The chosen device when it is listed; with the system's output chosen, the default device.
    std::optional<OutputDevice> currentOutputDevice() const;
    // Measures the loudness of up to `limit` downloaded tracks not measured yet, on the session's
    // workers; nobody waits for it, and closing the session stops it.
    void analyzeLoudness(std::int64_t limit);
    // Plays the playlist's entries in order, a track listed twice played twice.
    void playPlaylist(const std::string& playlistID, std::optional<bool> shuffle);
    // The player's play hook: stores the play for the next sync, unless the track is a file opened
    // from disk or no session is open.
    void storePlayRecord(const Track& track, std::int64_t listenedMs, bool completed, SourceKind kind);

    // Each ends with a sync request once the store took the change; a refused change shows nothing.
    // The new flag is the opposite of the one passed in, not of the stored one.
    void toggleFavorite(const Track& track);
    void toggleAlbumFavorite(const Album& album);
    // Shows how many were added; a pinned playlist's new tracks are queued for download.
    void addToPlaylist(const std::string& playlistID, const std::vector<Track>& tracks);
    // Looks `trackIDs` up in the store, in the commands' order, and adds the tracks found as
    // addToPlaylist does; an id of no track gives none.
    void addTrackIDsToPlaylist(const std::string& playlistID, std::vector<std::string> trackIDs);
    // The name trimmed of white space and line breaks and cut to 120 characters; `done` gets the new
    // playlist's id, or none when the name is blank, the store refused or no session is open; it is
    // not called when the session closes first.
    void createPlaylist(const QString& name, const std::vector<std::string>& trackIDs,
                        std::function<void(std::optional<std::string>)> done = {});
    // The name trimmed of spaces and tabs (line breaks stay) and cut to 120 characters; blank: nothing.
    void renamePlaylist(const std::string& playlistID, const QString& name);
    // Leaves the playlist's page and drops it from the navigation at once, then deletes it.
    void deletePlaylist(const std::string& playlistID);
    // The entries as `edited` orders them, an edit of `known`: entries added since stay after them.
    void editPlaylistEntries(const std::string& playlistID, const std::vector<std::string>& known,
                             const std::vector<std::string>& edited);

    // An error toast when the library folder is unavailable; otherwise queued without a toast.
    void downloadTracks(const std::vector<Track>& tracks);
    void removeDownloads(const std::vector<Track>& tracks);
    // Leaves the tracks whose download is done by the time each one would go.
    void removeUnfinishedDownloads(const std::vector<Track>& tracks);
    // Unpinning removes the downloads that no other pin still covers.
    void pinAlbum(const Album& album);
    void unpinAlbum(const Album& album);
    void pinPlaylist(const std::string& playlistID);
    void unpinPlaylist(const std::string& playlistID);
    void pinLibrary();
    // Keeps every downloaded file.
    void unpinLibrary();
    // Worked out off the main thread; zeros without a session. `done` runs on the main thread.
    void libraryDownloadEstimate(std::function<void(DownloadEstimate)> done);
    // One download: a running or queued one pauses; a paused or failed one goes back to the queue;
    // removing it stops its transfer and deletes its row and files.
    void pauseDownload(const std::string& trackID);
    void resumeDownload(const std::string& trackID);
    void removeDownload(const std::string& trackID);
    // Every failed download goes back to the queue.
    void retryFailedDownloads();
    // Stops keeping the whole library, then removes the downloads of `trackIDs` in order: the
    // library's pin is gone before the first file goes, so nothing queues them again meanwhile.
    void removeDownloadsUnpinningLibrary(const std::vector<std::string>& trackIDs);
    // Also without a session; the open session's downloads follow, and those of every session
    // opened later.
    void setDownloadsPaused(bool paused);
    // Stores the count as given (the downloads clamp it to 1…8).
    void setMaxConcurrentDownloads(int count);
    // Moves the library folder with its downloads, showing the progress in `moveProgress` and the
    // outcome as a toast. Refused while a move runs. `done` runs on the main thread at its end.
    void moveLibrary(const std::filesystem::path& folder, std::function<void()> done = {});
    // Empty the account's stream cache or artwork files on the session's workers (a folder may hold
    // thousands of files); what cannot be removed stays. `done` runs on the main thread once they are
    // emptied (not when the session closed first), or at once without a session.
    void clearStreamCache(std::function<void()> done);
    void clearArtwork(std::function<void()> done);

    // Sign-in and sign-out. One sign-in flow runs at a time, its exchanges on a thread of its own (a
    // pairing may wait for minutes); a second request while one runs does nothing. Failures end up
    // in `signInError` as French texts; a cancelled flow leaves none.

    // Pairs this computer from a browser: shows the code (`deviceLink`), opens the verification page
    // when its address is safe to open, and waits for the approval.
    void signInWithBrowser();
    // Signs in with a passkey on a security key (`passkeys` shows what the user must do).
    void signInWithPasskey();
    // Ends the running sign-in flow without a text.
    void cancelSignIn();
    // Opens a pairing's verification page in the browser when its address is safe to open.
    void openVerificationURL(const std::string& url);
    // Renews the open session when `account` is the one signed in (then syncs), otherwise closes any
    // other session and opens `account`'s. `done` runs on the main thread once the sync ended, or
    // once the new session is on its way (opening reports its own failure).
    void completeSignIn(const Account& account, std::function<void()> done = {});
    // Closes the session, tells the server when it can, and forgets the credential; always ends
    // signed out. The account's library stays on disk.
    void signOut();
    PasskeySignIn& passkeys() const {
        return *passkeys_;
    }

    // Audio files opened from disk. They play without a session and live in memory only.

    // A file's track, and the picture it embeds, encoded (empty when none is in a format Qt reads).
    struct ExternalFile {
        Track track;
        QByteArray artwork;
    };
    // The lower-cased file name extensions that openFiles accepts.
    static const QSet<QString>& openableAudioExtensions();
    // True when the file name of `a` comes before that of `b` in the file manager's order: the
    // user's locale, case ignored, runs of digits compared by their value ("2" before "10"). Main
    // thread.
    static bool fileNameOrder(const QUrl& a, const QUrl& b);
    // The track of an audio file, from its name, tags and duration, with the last of its pictures in
    // a format Qt reads; none when the file cannot be read. Blocks on the file; any thread.
    static std::optional<ExternalFile> makeExternalTrack(const QUrl& url);
    // Keeps the local audio files among `urls`, reads them in file-name order off the main thread,
    // then keeps their pictures and replaces the play queue with them, from the first. A file that
    // cannot be read is left out with an error toast; with no file left the queue stays as it is.
    void openFiles(const QList<QUrl>& urls);
    // Shared with the image provider that shows it.
    const std::shared_ptr<ExternalArtwork>& externalArtwork() const {
        return externalArtwork_;
    }

    // Launch overrides (debug builds).

    // The settings that drive them; a debug build also takes each as the option "--<key>=<value>".
    static const QStringList& launchOverrideKeys();
    // In a debug build, acts on the launch overrides once a session has opened: `LyrelleRoute`
    // selects a section at once, or after `launchRoute` shows an album's or an artist's page, selects
    // a playlist or fills the search; after `launchPlay`, `LyrellePlay` plays a track with the rest of its album
    // (then `LyrelleShowNowPlaying` opens the panel and `LyrelleSeek` seeks `launchSeek` later) and
    // `LyrelleDownloadAlbum` keeps an album offline. Titles and names match exactly; a task that
    // finds no session open, or nothing of that title or name, does nothing.
    void applyLaunchOverrides();

    // The window's back navigation.
    // Removes the page on top of `path`; nothing when the path is empty.
    void goBack();

    // The library pages' store reads: runs `read` against the open session's store on the
    // session's page-read thread, one read at a time in the order posted, unless `stop` has been
    // requested when its turn comes; runs what it returns on the main thread unless the session
    // closed meanwhile. Nothing without a session.
    void readStore(std::stop_token stop, std::function<std::function<void()>(LibraryStore&)> read);
    // A view's work that may wait on the server, such as a track's lyrics: the same, against the
    // open session on the session's workers, so that a slow answer holds up no page read.
    void askSession(std::stop_token stop, std::function<std::function<void()>(LibrarySession&)> ask);

signals:
    // Each change signal of the open session's store as it reaches the main thread, also those that
    // a store-change pass already under way takes along (the revision then moves once for them).
    void storeChanged();
    void phaseChanged();
    void accountChanged();
    void isOnlineChanged();
    void sessionExpiredChanged();
    void libraryRevisionChanged();
    // The player's queue or its playing state changed: what plays now, and whether it plays.
    void playerStateChanged();
    void playlistsChanged();
    void liveProgressChanged();
    void downloadSpeedChanged();
    void activeDownloadsChanged();
    void downloadsPausedChanged();
    void syncingChanged();
    void lastSyncChanged();
    void pendingChangesChanged();
    void toastsChanged();
    void selectionChanged();
    void pathChanged();
    void searchTextChanged();
    void showNowPlayingChanged();
    void showQueueChanged();
    void outputDevicesChanged();
    void libraryRootAvailableChanged();
    void deviceLinkChanged();
    void signInErrorChanged();
    void signingInChanged();
    void moveProgressChanged();
    // After each beat of the tick; the now-playing display follows it.
    void ticked();
    // The menu's "Rechercher": the main window comes up with its search field focused.
    void searchFocusRequested();

private:
    struct Started;

    template <class T> void assign(T& field, const T& value, void (AppModel::*changed)());
    void finishStart(Started& started);
    void startOnlineMirror();
    void noteOnline(bool online);
    void matchSampleRate();
    void savePlaybackSnapshot();
    static std::filesystem::path expandingTilde(const QString& path);
    void failOpening(const std::exception_ptr& failure);
    void installSession(const std::shared_ptr<LibrarySession>& session, const Account& account);
    void restorePlayback(std::function<void()> then);
    void installResolvers(const OpenSession& opened);
    void installPlaceholderResolvers();
    void startSessionTasks(OpenSession& opened);
    void noteStoreChange(OpenSession& opened);
    void runStorePass(OpenSession& opened);
    // Runs `job(session)` on the session's workers and hands its result to `apply(model, result)` on
    // the main thread, unless the session was torn down meanwhile.
    template <class Job, class Apply> void inSession(Job job, Apply apply);

    // --- Commands
    // Plays what play chose; nothing chosen: a toast says that none plays offline.
    void playChosen(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle);
    template <class Job, class Apply> void onSession(WorkerPool& workers, Job job, Apply apply);
    // Runs `job` on `workers` unless `stop` has been requested by then, and what it returns on the
    // main thread unless the session closed meanwhile.
    void deliverFromSession(WorkerPool& workers, std::stop_token stop,
                            std::function<std::function<void()>(LibrarySession&)> job);
    // As inSession, one job at a time in the order asked.
    template <class Job, class Apply> void inSessionOrder(Job job, Apply apply);
    // Runs `job` in that same order, with nothing to hand back; nothing without a session.
    void postInOrder(std::function<void(LibrarySession&)> job);
    // Applies a store edit in order; scheduleSync (and `then`) only when it did not throw.
    template <class Edit> void editLibrary(Edit edit, std::function<void()> then = {});
    void reportMoveProgress(std::int64_t copied, std::int64_t total);
    void clearStorageFolder(void (StorageManager::*clear)() const, std::function<void()> done);

    // Audio files opened from disk.
    void playOpenedFiles(const std::vector<ExternalFile>& files, const QStringList& unreadable);

    // Launch overrides: the tasks, once their pause has passed.
    void routeTo(const QString& target);
    void playTitled(const std::string& title);
    void pinAlbumTitled(const std::string& title);

    UserDefaults& defaults_;
    const Timings timings_;
    std::unique_ptr<AppSettings> settings_;
    MainThreadExecutor mainThread_;
    std::unique_ptr<Connectivity> connectivity_;
    // Before the player and its engine, so that it goes after them: a stream the engine still holds
    // fetches through it until the engine lets the stream go.
    std::unique_ptr<APIClient> api_;
    std::unique_ptr<PlaybackEngine> engine_;
    std::unique_ptr<PlaybackController> playback_;
    std::unique_ptr<PlaybackModel> playbackModel_;
    std::unique_ptr<AudioOutputs> outputs_;
    std::unique_ptr<CredentialStore> credentials_;

    bool started_ = false;
    std::optional<PlaybackSnapshot> lastSavedSnapshot_;
    // Counts the plays asked for; an offline check's result applies only to the newest.
    std::uint64_t playRequests_ = 0;
    // The queue changed since the last snapshot was taken.
    bool queueEdited_ = true;
    std::optional<DecoderInfo> lastMatchedInfo_;
    QTimer tickTimer_;
    std::unique_ptr<DownloadNotifier> notifier_;
    std::unique_ptr<OpenSession> open_;
    // Survives teardown: a request pending then syncs the next session, or finds none.
    QTimer syncDebounce_;

    Phase phase_ = Phase::launching;
    std::optional<Account> account_;
    bool isOnline_ = true;
    bool sessionExpired_ = false;
    qint64 libraryRevision_ = 0;
    std::vector<Playlist> playlists_;
    LiveProgressMap liveProgress_;
    double downloadSpeed_ = 0;
    int activeDownloads_ = 0;
    bool downloadsPaused_ = false;
    bool syncing_ = false;
    std::optional<Timestamp> lastSync_;
    qint64 pendingChanges_ = 0;
    QList<Toast> toasts_;
    std::optional<SidebarItem> selection_ = SidebarItem{};
    QList<Route> path_;
    QString searchText_;
    bool showNowPlaying_ = false;
    bool showQueue_ = false;
    std::vector<OutputDevice> outputDevices_;
    bool libraryRootAvailable_ = true;
    std::optional<WireDeviceStart> deviceLink_;
    std::optional<QString> signInError_;
    bool signingIn_ = false;
    std::optional<double> moveProgress_;

    // Audio files opened from disk.
    std::shared_ptr<ExternalArtwork> externalArtwork_;

    // Last, so that they stop first: the threads that post to the model or use its collaborators.
    std::stop_source stopping_;
    std::jthread onlineMirror_;
    std::unique_ptr<Executor> work_;

    // Sign-in, after the rest: its flow's thread stops (and is joined) first, then the presenter it
    // uses goes.
    template <class Flow, class Failure> void runSignIn(Flow flow, Failure failureText);
    void finishSignIn(const Account& account);
    const Clock& clock_;
    const Sleeper& sleeper_;
    std::function<void(const QUrl&)> openURL_;
    std::unique_ptr<Authenticator> authenticator_;
    std::unique_ptr<PasskeySignIn> passkeys_;
    std::jthread signInFlow_;
};

} // namespace lyrelle

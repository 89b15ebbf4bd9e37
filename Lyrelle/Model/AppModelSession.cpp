// The application model's library session: opening it, keeping its state current through its
// observers and sync passes, and tearing it down.

#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackError.hpp"
#include "Base/ErrorText.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppModelTasks.hpp"
#include "Model/AppSettings.hpp"
#include "Model/DownloadNotifier.hpp"
#include "Model/OpenSession.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Session/SyncEngine.hpp"
#include "Storage/DownloadManager.hpp"

#include <QStandardPaths>
#include <algorithm>

namespace lyrelle {
namespace {

// Downloaded files measured per idle event.
constexpr std::int64_t loudnessBatch = 200;

// Read on a worker and applied on the main thread, like the other structs here, so that no store
// access holds up the interface.
struct PlaylistsRead {
    std::vector<Playlist> playlists;
    bool rootAvailable = false;
};

// Shared by reloadPlaylists and runStorePass, so that both refresh the playlists and the library
// folder's state together.
PlaylistsRead readPlaylists(LibrarySession& session) {
    return {session.store().playlists(), session.storage().isRootAvailable()};
}

struct StorePassRead {
    PlaylistsRead playlists;
    std::int64_t pendingChanges = 0;
    std::vector<std::string> notices;
};

// snapshot is empty when nothing was saved or the text could not be parsed. tracks holds what the
// store returned for the saved ids, which may be fewer than the snapshot lists.
struct SavedPlayback {
    std::optional<PlaybackSnapshot> snapshot;
    std::vector<Track> tracks;
};

// A pass leaves either a report or a failure. The exception is carried as a value because it has
// to be judged on the main thread, not on the worker that caught it.
struct SyncOutcome {
    std::optional<SyncReport> report;
    std::exception_ptr failure;
    std::int64_t pendingChanges = 0;
};

// Both can be set if clearAuthBlock throws after a successful refresh. The handler looks at
// account first, so that still counts as refreshed.
struct RefreshOutcome {
    std::optional<Account> account;
    std::exception_ptr failure;
};

// Taken on the observer's thread along with each event, then handed to the main thread as one set.
struct DownloadFigures {
    LiveProgressMap liveProgress;
    double speed = 0;
    int active = 0;
};

} // namespace

// Null without an open session. A caller that keeps the pointer keeps the object alive, but
// teardownSession may close it meanwhile.
std::shared_ptr<LibrarySession> AppModel::session() const {
    return open_ ? open_->session : nullptr;
}

// Opens the session on a worker and comes back to the main thread through installSession or
// failOpening. The settings are read here, before the work is posted, and travel as a copy.
void AppModel::openSession(const Account& account) {
    if (!api_) {
        return; // start has not loaded the client yet
    }
    LibrarySession::Options options{
        .dataDirectory = dataDirectory(defaults_),
        .libraryRoot = std::nullopt,
        .maxConcurrentDownloads = settings_->maxConcurrentDownloads(),
        .musicFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString(),
    };
    // Overrides where the library lives; when it is not set, libraryRoot stays empty.
    if (const auto root = defaults_.string(QStringLiteral("LyrelleLibraryRoot"))) {
        options.libraryRoot = expandingTilde(*root);
    }
    work_->post([this, &api = *api_, account, options] {
        try {
            std::shared_ptr<LibrarySession> session = LibrarySession::open(api, account, options);
            postToMain(this, [session, account](AppModel& model) { model.installSession(session, account); });
        } catch (...) {
            postToMain(this,
                       [failure = std::current_exception()](AppModel& model) { model.failOpening(failure); });
        }
    });
}

// Sets the message before the phase, so the sign-in page already has it when it appears.
void AppModel::failOpening(const std::exception_ptr& failure) {
    setSignInError(QStringLiteral("Impossible d’ouvrir la bibliothèque locale : ") +
                   QString::fromStdString(localizedDescription(failure)));
    setPhase(Phase::signedOut);
}

// Brings a session up in a fixed order: resolvers and observers, then the playlists, then the
// saved queue, and only then the ready phase, the downloads and the account refresh. Each read
// continues in the callback of the one before it.
void AppModel::installSession(const std::shared_ptr<LibrarySession>& session, const Account& account) {
    open_ = std::make_unique<OpenSession>(session);
    // The switch holds for every session; in order with the commands, before the downloads start.
    if (downloadsPaused_) {
        postInOrder([](LibrarySession& opened) { opened.downloads().pauseAll(); });
    }
    setAccount(account);
    setSessionExpired(false);
    // Replaces the placeholder resolvers before the queue is restored, since those turn away
    // tracks that were not opened from disk.
    installResolvers(*open_);
    startSessionTasks(*open_);
    // Also reads whether the library folder is there, before the main window shows.
    reloadPlaylists([this] {
        restorePlayback([this] {
            open_->restored = true;
            setPhase(Phase::ready);
            // Downloads interrupted by the last quit go back to the queue.
            open_->work->post([session = open_->session] { session->downloads().start(); });
            // A successful refresh starts the first sync pass, so opening offline skips both.
            if (connectivity_->isOnline()) {
                refreshAccount();
            }
            applyLaunchOverrides();
        });
    });
}

// then runs on the main thread after both values are set. Without an open session it is not called
// at all, unlike the callback of performSync.
void AppModel::reloadPlaylists(std::function<void()> then) {
    if (!open_) {
        return;
    }
    inSession(readPlaylists, [then = std::move(then)](AppModel& model, const PlaylistsRead& read) {
        model.setPlaylists(read.playlists);
        model.setLibraryRootAvailable(read.rootAvailable);
        if (then) {
            then();
        }
    });
}

// Needs an open session and a callable then, which runs whether or not there was anything to
// restore; installSession relies on that to reach the ready phase.
void AppModel::restorePlayback(std::function<void()> then) {
    inSession(
        [](LibrarySession& session) {
            SavedPlayback saved;
            const auto text = session.store().value(PlaybackSnapshot::storeKey);
            if (!text) {
                return saved;
            }
            try {
                // Text that cannot be parsed counts as no saved queue, so it does not keep the
                // session from opening.
                saved.snapshot = PlaybackSnapshot::fromText(*text);
            } catch (const std::exception&) {
                return saved;
            }
            saved.tracks = session.store().tracks(saved.snapshot->trackIDs);
            return saved;
        },
        [then = std::move(then)](AppModel& model, const SavedPlayback& saved) {
            if (saved.snapshot && !saved.tracks.empty()) {
                PlaybackSnapshot restored = *saved.snapshot;
                // The saved index counts in the saved ids, but some of those tracks may have left
                // the library, so the current track is found again by id. With ids a, b, c, d and
                // index 2, losing a leaves b, c, d, and c is now at index 1. If c itself is gone,
                // playback starts at the first track from 0.
                restored.index = 0;
                restored.position = 0;
                const std::int64_t index = saved.snapshot->index;
                // Guards the access below against a stored index outside the list, such as -1, or
                // 4 with four ids.
                if (index >= 0 && index < std::int64_t(saved.snapshot->trackIDs.size())) {
                    const std::string& currentID = saved.snapshot->trackIDs[std::size_t(index)];
                    const auto found =
                        std::find_if(saved.tracks.begin(), saved.tracks.end(),
                                     [&currentID](const Track& track) { return track.id == currentID; });
                    if (found != saved.tracks.end()) {
                        restored.index = found - saved.tracks.begin();
                        // The position belongs to the track that was current, so it is kept only
                        // when that track is found.
                        restored.position = saved.snapshot->position;
                    }
                }
                model.playback_->restore(restored, saved.tracks);
                // The restored state is what the store holds: the tick must not write it back.
                model.lastSavedSnapshot_ = model.playback_->snapshot();
            }
            then();
        });
}

// Ends in one of three ways: a refreshed account leads to a sync pass, a rejected sign-in marks
// the session as expired, and another failure, such as a lost connection, changes nothing.
void AppModel::refreshAccount() {
    if (!open_) {
        return;
    }
    // The stop token lets teardownSession break off a request still under way.
    inSession(
        [stop = open_->cancel.get_token()](LibrarySession& session) {
            RefreshOutcome outcome;
            try {
                outcome.account = session.auth().refresh(stop);
                session.downloads().clearAuthBlock();
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            return outcome;
        },
        [](AppModel& model, const RefreshOutcome& outcome) {
            if (outcome.account) {
                model.setAccount(outcome.account);
                // Has to come before performSync, which returns at once while the session counts
                // as expired.
                model.setSessionExpired(false);
                model.performSync(false);
            } else if (APIClient::isUnauthenticated(outcome.failure)) {
                model.setSessionExpired(true);
            }
        });
}

// done runs on the main thread when the pass has ended, or immediately when none can start; the
// periodic timer restarts itself through it. A request made during a running pass is dropped, not
// queued.
void AppModel::performSync(bool full, std::function<void()> done) {
    if (!open_ || syncing_ || !connectivity_->isOnline() || sessionExpired_) {
        if (done) {
            done();
        }
        return;
    }
    // Set before the work is posted, so that a second call arriving before the worker starts is
    // already turned away.
    setSyncing(true);
    inSession(
        [full, limit = settings_->streamCacheLimitBytes()](LibrarySession& session) {
            SyncOutcome outcome;
            try {
                // get blocks this worker until the pass has ended and throws what the pass threw.
                outcome.report = session.sync().sync(full).get();
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            if (outcome.report) {
                // Listing and deleting a cache of thousands of files stays off the main thread.
                session.storage().pruneStreamCache(limit, {});
            }
            // Read after a failed pass as well, so the number shown matches the store either way.
            outcome.pendingChanges = session.store().pendingOpCount();
            return outcome;
        },
        [done = std::move(done)](AppModel& model, const SyncOutcome& outcome) {
            if (outcome.report) {
                model.setLastSync(Clock::system().now());
                if (outcome.report->conflicts > 0) {
                    model.toast(QStringLiteral(
                                    "Une liste modifiée ici et ailleurs a été conservée en deux versions."),
                                false);
                }
            } else if (APIClient::isUnauthenticated(outcome.failure)) {
                model.setSessionExpired(true);
            } else if (!APIClient::isOffline(outcome.failure)) {
                // Being offline is an ordinary state and stays silent; an expired sign-in is
                // handled above. What remains is reported.
                model.toast(QStringLiteral("Synchronisation impossible : ") + errorMessage(outcome.failure),
                            true);
            }
            model.setPendingChanges(outcome.pendingChanges);
            // Cleared before done runs, so that done may itself start another pass.
            model.setSyncing(false);
            if (done) {
                done();
            }
        });
}

void AppModel::scheduleSync() {
    syncDebounce_.start();
}

// Gives the player its three questions to ask: where a track's audio comes from, whether it is
// available offline, and whether there is a connection. The player outlives the session, so it
// holds weak pointers; strong ones would keep a closed session and its workers alive.
void AppModel::installResolvers(const OpenSession& opened) {
    playback_->configure(
        [session = std::weak_ptr(opened.session), work = std::weak_ptr(opened.work), &settings = *settings_](
            const Track& track, std::function<void(PlaybackController::Resolution)> completion) {
            const auto workers = work.lock();
            if (!workers) {
                // The workers are gone after a teardown. completion is then called directly on the
                // caller's thread, otherwise on a worker, so it must cope with both.
                completion(std::make_exception_ptr(PlaybackError::noFile()));
                return;
            }
            // The gain setting is read now, on the caller's thread, and not when the worker gets
            // to the job.
            workers->post(
                [session, track, withGain = settings.appliesGain(), completion = std::move(completion)] {
                    try {
                        // Checked again because the session may have gone while this job waited in
                        // the queue.
                        const auto held = session.lock();
                        if (!held) {
                            throw PlaybackError::noFile();
                        }
                        completion(held->resolveSource(track, withGain));
                    } catch (...) {
                        completion(std::current_exception());
                    }
                });
        },
        [session = std::weak_ptr(opened.session)](const Track& track) {
            const auto held = session.lock();
            return held && held->isAvailableOffline(track);
        },
        [&connectivity = *connectivity_] { return connectivity.isOnline(); });
}

// teardownSession installs these so that the player has valid answers between sessions.
void AppModel::installPlaceholderResolvers() {
    // Without a session only files opened from disk play.
    playback_->configure(
        [](const Track& track, const std::function<void(PlaybackController::Resolution)>& completion) {
            try {
                // A track without a path on disk comes from the library and cannot be resolved
                // here.
                if (!track.externalFileURL) {
                    throw PlaybackError::noFile();
                }
                completion(LibrarySession::openedFileSource(*track.externalFileURL));
            } catch (...) {
                completion(std::current_exception());
            }
        },
        [](const Track& track) {
            std::error_code unreadable;
            // The overload with an error code reports a failed check as false instead of throwing.
            return track.externalFileURL && std::filesystem::exists(*track.externalFileURL, unreadable);
        },
        [] { return true; });
}

// Starts two threads that wait for store changes and download events, and two timers, one spacing
// out store passes and one for periodic syncs. The threads touch the model only through handlers
// posted to the main thread.
void AppModel::startSessionTasks(OpenSession& opened) {
    // Becomes null when the session object is destroyed, which lets late handlers notice that
    // their session is gone.
    const QPointer<OpenSession> guard(&opened);
    opened.storeObserver =
        std::jthread([this, guard, &posted = opened.storeSignalPosted,
                      changes = opened.session->store().changes()](const std::stop_token& stop) mutable {
            while (changes.next(stop)) {
                // Collapses a burst into one handler: of 500 changes made before the main thread
                // gets round to it, the first finds the flag false and posts, the other 499 find
                // it true and do nothing.
                if (!posted.exchange(true)) {
                    postToMain(guard, [this](OpenSession& target) {
                        // Cleared before the change is handled. A change arriving during the
                        // handling then posts again; cleared afterwards, it would be lost.
                        target.storeSignalPosted = false;
                        noteStoreChange(target);
                    });
                }
            }
        });
    opened.downloadObserver =
        std::jthread([this, guard, &downloads = opened.session->downloads(),
                      events = opened.session->downloads().events()](const std::stop_token& stop) mutable {
            while (const auto event = events.next(stop)) {
                DownloadFigures figures{downloads.liveProgress(), downloads.totalBytesPerSecond(),
                                        downloads.activeCount()};
                // Posted for each event without collapsing, since a failure or idle event skipped
                // here would never be shown.
                postToMain(guard, [this, event = *event, figures = std::move(figures)](OpenSession&) {
                    setLiveProgress(figures.liveProgress);
                    setDownloadSpeed(figures.speed);
                    setActiveDownloads(figures.active);
                    if (event.kind == DownloadEvent::Kind::failed) {
                        toast(QStringLiteral("Téléchargement : ") + QString::fromStdString(event.message),
                              true);
                    } else if (event.kind == DownloadEvent::Kind::idle) {
                        if (settings_->notifyDownloads() && notifier_) {
                            notifier_->notifyDownloadsFinished(event.completed);
                        }
                        if (settings_->normalize()) {
                            // Measuring waits until the downloads are idle and takes one limited
                            // batch each time.
                            analyzeLoudness(loudnessBatch);
                        }
                    }
                });
            }
        });

    opened.storeChangePause.setSingleShot(true);
    opened.storeChangePause.setInterval(timings_.storeChangePause);
    // Fires a while after a store pass has ended. If changes came in meanwhile, one more pass
    // covers them all; otherwise the next change may start a pass at once.
    connect(&opened.storeChangePause, &QTimer::timeout, &opened, [this, &opened] {
        if (opened.storeChangedMeanwhile) {
            opened.storeChangedMeanwhile = false;
            runStorePass(opened);
        } else {
            opened.storePassBusy = false;
        }
    });

    // The next periodic pass is timed from the end of the last one.
    opened.periodicSync.setSingleShot(true);
    opened.periodicSync.setInterval(timings_.periodicSync);
    connect(&opened.periodicSync, &QTimer::timeout, &opened, [this, guard] {
        // performSync calls back even when it cannot start, for example offline, so the timer
        // keeps going. The guard is tested because the session may have closed during the pass.
        performSync(false, [guard] {
            if (guard) {
                guard->periodicSync.start();
            }
        });
    });
    opened.periodicSync.start();
}

void AppModel::analyzeLoudness(std::int64_t limit) {
    if (!open_) {
        return;
    }
    // The job shares ownership of the session, so the object lives until the job returns; the stop
    // token ends it early on teardown.
    open_->work->post([session = open_->session, stop = open_->cancel.get_token(), limit] {
        session->analyzeLoudness(limit, stop);
    });
}

// The signal goes out for each call, but the reading is limited: a change during a pass or the
// pause after it only sets a flag, however many there are.
void AppModel::noteStoreChange(OpenSession& opened) {
    emit storeChanged();
    if (opened.storePassBusy) {
        opened.storeChangedMeanwhile = true;
        return;
    }
    runStorePass(opened);
}

// Raises the revision, then reads on a worker. storePassBusy stays set through the read and the
// pause that follows.
void AppModel::runStorePass(OpenSession& opened) {
    opened.storePassBusy = true;
    setLibraryRevision(libraryRevision_ + 1);
    inSession(
        [](LibrarySession& session) {
            return StorePassRead{readPlaylists(session), session.store().pendingOpCount(),
                                 session.store().takeNotices()};
        },
        [](AppModel& model, const StorePassRead& read) {
            model.setPlaylists(read.playlists.playlists);
            model.setLibraryRootAvailable(read.playlists.rootAvailable);
            model.setPendingChanges(read.pendingChanges);
            for (const std::string& notice : read.notices) {
                model.toast(QString::fromStdString(notice), false);
            }
            // Started only when the results are in, so the pause is counted from the end of the
            // read and slow reads do not pile up.
            model.open_->storeChangePause.start();
        });
}

// Detaches the player first, then ends the session, then empties what the interface shows. The
// last part also runs when no session was open.
void AppModel::teardownSession() {
    // The queue and the snapshot are the account's: the next account must neither see them nor get
    // them saved into its store. Emptying the queue also clears the desktop's media controls.
    playback_->clear();
    lastSavedSnapshot_.reset();
    queueEdited_ = true;
    installPlaceholderResolvers();
    if (open_) {
        // Reaches the account refresh and the loudness analysis, which hold tokens from this
        // source.
        open_->cancel.request_stop();
        // Shared copies keep the session and its pools alive past the reset below. Without them
        // the reset could destroy them here and make the main thread wait for the workers.
        std::shared_ptr<LibrarySession> session = open_->session;
        std::shared_ptr<WorkerPool> workers = open_->work;
        std::shared_ptr<WorkerPool> serialWorkers = open_->serialWork;
        std::shared_ptr<WorkerPool> pageReaders = open_->pageReads;
        // Observers and timers stop; results still on their way are dropped.
        open_.reset();
        // Closing stops the downloads and the running pass, so the workers drain soon; both block.
        // Commands still waiting run against the closed store, which refuses them.
        work_->post([session = std::move(session), workers = std::move(workers),
                     serialWorkers = std::move(serialWorkers),
                     pageReaders = std::move(pageReaders)]() mutable {
            // Closed before the pools are released, because releasing a pool waits for its jobs
            // and closing is what cuts those short. The session goes last, after the workers that
            // use it.
            session->close();
            pageReaders.reset();
            serialWorkers.reset();
            workers.reset();
            session.reset();
        });
    }
    // A pass cut short by the teardown reports nothing.
    setSyncing(false);
    // Clears the account's data from the interface, so that nothing of it is left when another
    // account signs in.
    setAccount(std::nullopt);
    setPlaylists({});
    setLiveProgress({});
    setPath({});
    setSelection(SidebarItem{});
}

} // namespace lyrelle

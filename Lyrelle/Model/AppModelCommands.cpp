// The application model's commands: playing, choosing the output, recording plays, editing
// favourites and playlists, downloads and pins, and moving the library folder.

#include "Audio/PlaybackController.hpp"
#include "Base/Characters.hpp"
#include "Base/Uuid.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppModelTasks.hpp"
#include "Model/AppSettings.hpp"
#include "Model/AudioOutputs.hpp"
#include "Model/LibraryMoveFailureText.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"

#include <algorithm>

namespace lyrelle {
namespace {

// Carries out what the user asks of the open library and of playback. The methods take ids, tracks
// or names, test them on the model, and hand the slow or stored part to a lambda that receives the
// LibrarySession. Edits of favourites, playlist entries and play records go through editLibrary,
// which asks for a sync once the edit has succeeded, while download and pin commands go through
// postInOrder, which reports nothing back. Where a result is needed, a second lambda receives it
// together with the AppModel and updates the model, shows a toast or calls the caller's callback.
// Session lambdas work on captured copies, and library work starts only while open_ is set.
constexpr std::size_t playlistNameLength = 120; // characters

// The ids of the tracks that belong to the library, in order: files opened from disk are left out.
std::vector<std::string> libraryIDs(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        if (!track.externalFileURL) {
            ids.push_back(track.id);
        }
    }
    return ids;
}

// Unlike libraryIDs, this keeps files opened from disk as well, so the result matches the given
// list position by position.
std::vector<std::string> ids(const std::vector<Track>& tracks) {
    std::vector<std::string> result;
    result.reserve(tracks.size());
    for (const Track& track : tracks) {
        result.push_back(track.id);
    }
    return result;
}

// Gives one id per entry, in the store's order, so a track entered twice has its id here twice.
std::vector<std::string> entryTrackIDs(LibraryStore& store, const std::string& playlistID) {
    std::vector<std::string> result;
    for (const PlaylistEntry& entry : store.playlistEntries(playlistID)) {
        result.push_back(entry.track.id);
    }
    return result;
}

// Trims before cutting, so leading blanks use up none of the allowed characters. The caller
// chooses which blanks count and must test the result for being empty.
std::string playlistName(const QString& name, Blanks blanks) {
    return firstCharacters(trimmed(name.toStdString(), blanks), playlistNameLength);
}

} // namespace

// Does nothing when no library is open, so callers need no check of their own. The job carries its
// own copy of the session handle and does not read open_ again when it finally runs.
void AppModel::postInOrder(std::function<void(LibrarySession&)> job) {
    if (open_) {
        open_->serialWork->post([session = open_->session, job = std::move(job)] { job(*session); });
    }
}

// The edit runs with the session; the sync and the optional follow-up run afterwards, on the side
// that has the model. An edit must signal failure by throwing, since its return value is ignored.
template <class Edit> void AppModel::editLibrary(Edit edit, std::function<void()> then) {
    inSessionOrder(
        [edit = std::move(edit)](LibrarySession& session) {
            // An exception becomes a false result here, so a failed edit leads to neither a sync
            // nor the follow-up.
            try {
                edit(session);
                return true;
            } catch (...) {
                return false;
            }
        },
        [then = std::move(then)](AppModel& model, bool stored) {
            if (stored) {
                model.scheduleSync();
                if (then) {
                    then();
                }
            }
        });
}

// MARK: playback and outputs

void AppModel::play(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle) {
    // The size is converted to a signed type so that a negative start compares as negative. A
    // start outside the list counts as not chosen, and playing then begins at the first track.
    const bool startListed = start >= 0 && start < std::int64_t(tracks.size());
    // A later play supersedes one whose offline check is still under way.
    const std::uint64_t request = ++playRequests_;
    // With a connection and no wish to stay with downloads, the list is played whole and at once;
    // otherwise it must first be reduced to what is available offline.
    if (!settings_->downloadedOnly() && isOnline_) {
        playChosen(tracks, startListed ? start : 0, shuffle);
        return;
    }
    if (!open_) {
        // Without an open library availability cannot be looked up, so the empty list makes
        // playChosen show its message instead of playing.
        playChosen({}, 0, shuffle);
        return;
    }
    // Looking at the disk for each track may take long on a slow or sleeping drive.
    inSessionOrder(
        [tracks, start, startListed](LibrarySession& session) {
            // The start is mapped by position, so a track listed twice starts where it was chosen.
            std::pair<std::vector<Track>, std::int64_t> chosen{{}, 0};
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                if (!session.isAvailableOffline(tracks[i])) {
                    continue;
                }
                if (startListed && std::int64_t(i) == start) {
                    // The number of tracks kept so far is the position the chosen one is about to
                    // take. With A, B, C, D, start 2 and only B unavailable, A is kept and B
                    // skipped, so C starts at 1. If the chosen track itself is unavailable, the
                    // start stays 0.
                    chosen.second = std::int64_t(chosen.first.size());
                }
                chosen.first.push_back(tracks[i]);
            }
            return chosen;
        },
        [request, shuffle](AppModel& model, const std::pair<std::vector<Track>, std::int64_t>& chosen) {
            // The counter also moves for plays that skip the offline check, so a check that ends
            // late cannot replace any newer play.
            if (request == model.playRequests_) {
                model.playChosen(chosen.first, chosen.second, shuffle);
            }
        });
}

// Both paths of play end here. For a list that is not empty, start must be a valid index, which
// play ensures by falling back to 0.
void AppModel::playChosen(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle) {
    if (tracks.empty()) {
        toast(QStringLiteral("Aucun de ces titres n’est disponible hors ligne."), false);
        return;
    }
    playback_->play(tracks, start, shuffle);
}

// Stores the choice before trying the device, so the setting holds the uid even if the device is
// absent or the switch fails.
void AppModel::selectOutput(const QString& uid) {
    settings_->setOutputDeviceUID(uid);
    // An empty uid means the system default. A uid that matches no device also gives nullopt, and
    // the default output is then used in its place.
    const std::optional<OutputDevice> chosen =
        uid.isEmpty() ? std::nullopt : outputs_->device(uid.toStdString());
    if (!outputs_->setOutputDevice(chosen ? chosen->id : outputs_->defaultOutputID())) {
        toast(QStringLiteral("Cette sortie audio n’a pas pu être sélectionnée."), true);
    }
    // The new device's rate is matched again at the next tick.
    lastMatchedInfo_.reset();
    setOutputDevices(outputs_->outputDevices());
}

// Looks in the model's own list of devices, not in the system's. An empty stored uid picks the
// device marked as default; a stored uid that is not in the list gives nullopt, although
// selectOutput plays through the default in that case.
std::optional<OutputDevice> AppModel::currentOutputDevice() const {
    const std::string uid = settings_->outputDeviceUID().toStdString();
    const auto found =
        std::find_if(outputDevices_.begin(), outputDevices_.end(),
                     [&uid](const OutputDevice& d) { return uid.empty() ? d.isDefault : d.uid == uid; });
    return found == outputDevices_.end() ? std::nullopt : std::optional(*found);
}

// Reads the entries away from the model and then passes them to play from position 0, so the
// offline filter applies to playlists too.
void AppModel::playPlaylist(const std::string& playlistID, std::optional<bool> shuffle) {
    if (!open_) {
        return;
    }
    inSession(
        [playlistID](LibrarySession& session) {
            std::vector<Track> tracks;
            for (PlaylistEntry& entry : session.store().playlistEntries(playlistID)) {
                tracks.push_back(std::move(entry.track));
            }
            return tracks;
        },
        [shuffle](AppModel& model, const std::vector<Track>& tracks) { model.play(tracks, 0, shuffle); });
}

void AppModel::storePlayRecord(const Track& track, std::int64_t listenedMs, bool completed, SourceKind kind) {
    if (track.externalFileURL || !open_) {
        return;
    }
    // The id and the time are fixed now, before the edit is handed over, so a wait behind other
    // work does not shift the recorded time. Any kind other than stream is stored as "local".
    const PlayRecord record{.id = makeUuid(),
                            .trackID = track.id,
                            .playedAt = Clock::system().now(),
                            .listenedMs = listenedMs,
                            .completed = completed,
                            .source = kind == SourceKind::stream ? "stream" : "local"};
    editLibrary([record](LibrarySession& session) { session.store().addPlay(record); });
}

// MARK: favourites and playlists

void AppModel::toggleFavorite(const Track& track) {
    if (track.externalFileURL || !open_) {
        return;
    }
    // The wanted state is worked out from the track as the caller holds it and is stored as a
    // value, not as a flip. Two calls with the same unrefreshed track therefore ask for the same
    // state.
    editLibrary([id = track.id, on = !track.favorite](LibrarySession& session) {
        session.store().setFavorite("track", id, on);
    });
}

void AppModel::toggleAlbumFavorite(const Album& album) {
    if (!open_) {
        return;
    }
    editLibrary([id = album.id, on = !album.favorite](LibrarySession& session) {
        session.store().setFavorite("album", id, on);
    });
}

void AppModel::addToPlaylist(const std::string& playlistID, const std::vector<Track>& tracks) {
    // Also with no track of the library left: the count shown is then 0.
    std::vector<std::string> added = libraryIDs(tracks);
    if (!open_) {
        return;
    }
    // Taken before the list is moved into the edit below, after which its size could no longer be
    // relied on.
    const std::size_t count = added.size();
    editLibrary(
        [playlistID, added = std::move(added)](LibrarySession& session) {
            session.store().addToPlaylist(playlistID, added);
            // A playlist kept offline downloads its new entries too.
            if (session.store().isPinned(PinKind::playlist, playlistID)) {
                session.downloads().enqueue(added);
            }
        },
        [this, count] {
            toast(count == 1 ? QStringLiteral("Ajouté à la liste.")
                             : QString::number(count) + QStringLiteral(" titres ajoutés à la liste."),
                  false);
        });
}

// Turns the ids into tracks first, so that addToPlaylist can leave out files opened from disk. The
// count shown is that of the tracks the store returned, not of the ids passed in.
void AppModel::addTrackIDsToPlaylist(const std::string& playlistID, std::vector<std::string> trackIDs) {
    if (!open_) {
        return;
    }
    inSessionOrder([trackIDs = std::move(trackIDs)](
                       LibrarySession& session) { return session.store().tracks(trackIDs); },
                   [playlistID](AppModel& model, const std::vector<Track>& tracks) {
                       model.addToPlaylist(playlistID, tracks);
                   });
}

// Does not use editLibrary, because the new playlist's id has to come back to the caller. The
// callback may be empty; it gets nullopt when no library is open, the name is blank or the store
// throws. In the first two cases it runs before this method returns.
void AppModel::createPlaylist(const QString& name, const std::vector<std::string>& trackIDs,
                              std::function<void(std::optional<std::string>)> done) {
    const std::string kept = playlistName(name, Blanks::whiteSpaceAndLineBreaks);
    if (!open_ || kept.empty()) {
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    inSessionOrder(
        [kept, trackIDs](LibrarySession& session) -> std::optional<std::string> {
            try {
                return session.store().createPlaylist(kept, trackIDs);
            } catch (...) {
                return std::nullopt;
            }
        },
        [done = std::move(done)](AppModel& model, const std::optional<std::string>& id) {
            if (id) {
                model.scheduleSync();
            }
            if (done) {
                done(id);
            }
        });
}

// A name that is empty after trimming is ignored, and the playlist keeps the one it has.
void AppModel::renamePlaylist(const std::string& playlistID, const QString& name) {
    const std::string kept = playlistName(name, Blanks::spacesAndTabs);
    if (!open_ || kept.empty()) {
        return;
    }
    editLibrary(
        [playlistID, kept](LibrarySession& session) { session.store().renamePlaylist(playlistID, kept); });
}

void AppModel::deletePlaylist(const std::string& playlistID) {
    if (!open_) {
        return;
    }
    const QString id = QString::fromStdString(playlistID);
    // The selection and the path are cleared of the playlist before the deletion is handed over,
    // so the interface does not wait on the store to leave its pages.
    if (selection_ == SidebarItem{SidebarItem::Kind::playlist, id}) {
        setSelection(SidebarItem{});
    }
    // One edit of the path, announced even when no page of the playlist was open.
    path_.removeIf(
        [&id](const Route& route) { return route.kind == Route::Kind::playlist && route.id == id; });
    emit pathChanged();
    editLibrary([playlistID](LibrarySession& session) { session.store().deletePlaylist(playlistID); });
}

void AppModel::editPlaylistEntries(const std::string& playlistID, const std::vector<std::string>& known,
                                   const std::vector<std::string>& edited) {
    if (!open_) {
        return;
    }
    // Both lists are copied into the edit, so the caller may change its own while the edit waits.
    editLibrary([playlistID, known, edited](LibrarySession& session) {
        session.store().editPlaylistEntries(playlistID, known, edited);
    });
}

// MARK: downloads and pins

void AppModel::downloadTracks(const std::vector<Track>& tracks) {
    if (!open_) {
        return;
    }
    // Checked when the command is given, so the user learns at once that the folder is missing and
    // nothing is queued.
    if (!libraryRootAvailable_) {
        toast(QStringLiteral("Le dossier de la bibliothèque est indisponible (disque externe débranché ?)."),
              true);
        return;
    }
    postInOrder(
        [added = libraryIDs(tracks)](LibrarySession& session) { session.downloads().enqueue(added); });
}

// Passes on the ids of all given tracks without the filter that downloadTracks applies.
void AppModel::removeDownloads(const std::vector<Track>& tracks) {
    postInOrder(
        [removed = ids(tracks)](LibrarySession& session) { session.downloads().removeMany(removed); });
}

void AppModel::removeUnfinishedDownloads(const std::vector<Track>& tracks) {
    postInOrder(
        [removed = ids(tracks)](LibrarySession& session) { session.downloads().removeUnfinished(removed); });
}

// The album's tracks are read when the job runs, not when the command is given, so the pin covers
// what the store holds by then.
void AppModel::pinAlbum(const Album& album) {
    postInOrder([id = album.id](LibrarySession& session) {
        session.pin(PinKind::album, id, ids(session.store().albumTracks(id, false)));
    });
}

// Uses the same track query as pinAlbum, with the same arguments; the two should change together
// so that both work on the same set.
void AppModel::unpinAlbum(const Album& album) {
    postInOrder([id = album.id](LibrarySession& session) {
        session.unpin(PinKind::album, id, ids(session.store().albumTracks(id, false)));
    });
}

void AppModel::pinPlaylist(const std::string& playlistID) {
    postInOrder([playlistID](LibrarySession& session) {
        session.pin(PinKind::playlist, playlistID, entryTrackIDs(session.store(), playlistID));
    });
}

void AppModel::unpinPlaylist(const std::string& playlistID) {
    postInOrder([playlistID](LibrarySession& session) {
        session.unpin(PinKind::playlist, playlistID, entryTrackIDs(session.store(), playlistID));
    });
}

// The id "all" stands for the whole library. Unpinning must use exactly the same kind and id, here
// and in removeDownloadsUnpinningLibrary.
void AppModel::pinLibrary() {
    postInOrder(
        [](LibrarySession& session) { session.pin(PinKind::library, "all", session.store().allTrackIDs()); });
}

// Only clears the pin in the store; unlike the album and playlist versions, it gives the session
// no list of tracks.
void AppModel::unpinLibrary() {
    postInOrder([](LibrarySession& session) { session.store().setPinned(PinKind::library, "all", false); });
}

// The callback must be set, as it is called without a test. With no open library it gets a default
// estimate before this method returns.
void AppModel::libraryDownloadEstimate(std::function<void(DownloadEstimate)> done) {
    if (!open_) {
        done(DownloadEstimate{});
        return;
    }
    inSession(
        [](LibrarySession& session) {
            const LibraryStore::DownloadBacklog backlog = session.store().downloadBacklog();
            StorageManager& storage = session.storage();
            return DownloadEstimate{.needed = backlog.bytes,
                                    .free = storage.volumeFreeSpace(storage.root()),
                                    .tracks = backlog.tracks};
        },
        [done = std::move(done)](AppModel&, const DownloadEstimate& estimate) { done(estimate); });
}

void AppModel::pauseDownload(const std::string& trackID) {
    postInOrder([trackID](LibrarySession& session) { session.downloads().pause(trackID); });
}

void AppModel::resumeDownload(const std::string& trackID) {
    postInOrder([trackID](LibrarySession& session) { session.downloads().resume(trackID); });
}

void AppModel::removeDownload(const std::string& trackID) {
    postInOrder([trackID](LibrarySession& session) { session.downloads().remove(trackID); });
}

void AppModel::retryFailedDownloads() {
    postInOrder([](LibrarySession& session) { session.downloads().retryFailed(); });
}

// Both steps share one job, so no other job of the same serial queue comes between them. The pin
// goes first, so the library is no longer marked as kept when the removal starts.
void AppModel::removeDownloadsUnpinningLibrary(const std::vector<std::string>& trackIDs) {
    postInOrder([trackIDs](LibrarySession& session) {
        session.store().setPinned(PinKind::library, "all", false);
        session.downloads().removeMany(trackIDs);
    });
}

void AppModel::setDownloadsPaused(bool paused) {
    // The signal is sent only on a real change, but the job below is posted either way, so a
    // repeated call applies the state to the downloads again. The flag also changes when no
    // library is open.
    if (downloadsPaused_ != paused) {
        downloadsPaused_ = paused;
        emit downloadsPausedChanged();
    }
    postInOrder([paused](LibrarySession& session) {
        if (paused) {
            session.downloads().pauseAll();
        } else {
            session.downloads().resumeAll();
        }
    });
}

void AppModel::setMaxConcurrentDownloads(int count) {
    // The setting is stored even with no open library; only the live change to the running
    // downloads needs one.
    settings_->setMaxConcurrentDownloads(count);
    postInOrder([count](LibrarySession& session) { session.downloads().setMaxConcurrent(count); });
}

// MARK: the library folder

void AppModel::moveLibrary(const std::filesystem::path& folder, std::function<void()> done) {
    // Two moves of one library folder must never overlap; the session refuses one too.
    if (!open_ || moveProgress_) {
        if (done) {
            done();
        }
        return;
    }
    // Set before the work starts, because a present value is what turns away a second move and
    // lets progress reports through.
    setMoveProgress(0.0);
    // The copy may take minutes: it runs on the session's workers, never behind the commands.
    inSession(
        [guard = QPointer<AppModel>(this), folder](LibrarySession& session) {
            // The progress callback runs during the copy, away from the model, so each report is
            // posted to the main thread with a guarded pointer, as the model may be gone by then.
            try {
                session.moveLibrary(folder, [guard](std::int64_t copied, std::int64_t total) {
                    postToMain(guard,
                               [copied, total](AppModel& model) { model.reportMoveProgress(copied, total); });
                });
                // A null exception pointer stands for success. A failure is carried across as an
                // exception pointer, so its text can be made where the toast is shown.
                return std::make_pair(std::exception_ptr(), session.storage().isRootAvailable());
            } catch (...) {
                return std::make_pair(std::current_exception(), false);
            }
        },
        [done = std::move(done)](AppModel& model, const std::pair<std::exception_ptr, bool>& outcome) {
            const auto& [failure, rootAvailable] = outcome;
            // After a failure the false beside the exception is only a filler and is not applied:
            // the root's availability and the revision stay as they were.
            if (failure) {
                model.toast(libraryMoveFailureText(failure), true);
            } else {
                model.setLibraryRootAvailable(rootAvailable);
                model.setLibraryRevision(model.libraryRevision_ + 1);
                model.toast(QStringLiteral("Bibliothèque déplacée."), false);
            }
            // Cleared on success and failure alike, and before the callback, so the callback may
            // already start another move.
            model.setMoveProgress(std::nullopt);
            if (done) {
                done();
            }
        });
}

void AppModel::clearStreamCache(std::function<void()> done) {
    clearStorageFolder(&StorageManager::clearStreamCache, std::move(done));
}

void AppModel::clearArtwork(std::function<void()> done) {
    clearStorageFolder(&StorageManager::clearArtwork, std::move(done));
}

// Shared by both clearing commands, which differ only in the member function they pass. The
// callback must be set: it is called untested, at once when no library is open and otherwise after
// the clearing.
void AppModel::clearStorageFolder(void (StorageManager::*clear)() const, std::function<void()> done) {
    if (!open_) {
        done();
        return;
    }
    inSession(
        [clear](LibrarySession& session) {
            (session.storage().*clear)();
            return true;
        },
        [done = std::move(done)](AppModel&, bool) { done(); });
}

void AppModel::reportMoveProgress(std::int64_t copied, std::int64_t total) {
    // A report that arrives after the move ended has nothing to show.
    if (!moveProgress_) {
        return;
    }
    // With 50 of 200 copied this gives 0.25. A total of 0 counts as finished, which also avoids
    // dividing by zero.
    setMoveProgress(total > 0 ? double(copied) / double(total) : 1.0);
}

} // namespace lyrelle

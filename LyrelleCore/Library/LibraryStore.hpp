#pragma once

// Threading contract
// - LibraryStore is an actor: one mutex guards the connection for each whole operation, reads
//   included, so at most one operation runs at a time and a transaction never interleaves with
//   another caller's statements. Every operation may block while another one runs (a catalogue page
//   can take 100 ms or more): call the store from worker threads, never from the UI thread.
// - The store's lock is never held while calling out to another component. Bodies given to
//   transaction and withConnection run under it: they use only the connection they are handed, and
//   never call back into the store (that throws std::logic_error), wait on the network or take
//   another component's lock.
// - Change signals have a registry with its own lock: notifyChanged never blocks on a subscriber,
//   and dropping a subscription never waits behind a running operation. Subscriptions outlive close
//   (they receive nothing more) and end when the store is destroyed.

#include "Base/ChangeStream.hpp"
#include "Base/Clock.hpp"
#include "Library/Album.hpp"
#include "Library/AlbumSort.hpp"
#include "Library/Artist.hpp"
#include "Library/DownloadItem.hpp"
#include "Library/LibraryStats.hpp"
#include "Library/Lyrics.hpp"
#include "Library/PendingOp.hpp"
#include "Library/PinKind.hpp"
#include "Library/PlayRecord.hpp"
#include "Library/Playlist.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Library/Track.hpp"
#include "Library/TrackPage.hpp"
#include "Library/TrackSort.hpp"
#include "Server/WireCounts.hpp"
#include "Server/WireLibraryDelta.hpp"
#include "Server/WirePlay.hpp"
#include "Server/WireUserSnapshot.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lyrelle {

// One account's library database ("library.sqlite"): the only owner of its SQLiteConnection.
class LibraryStore {
public:
    // An empty change signal: something the views show has changed.
    struct Change {};
    using Changes = ChangeStream<Change>::Subscription;

    // What a search found, each list in its ranked order.
    struct SearchResults {
        std::vector<Artist> artists;
        std::vector<Album> albums;
        std::vector<Track> tracks;

        bool isEmpty() const { return artists.empty() && albums.empty() && tracks.empty(); }
        bool operator==(const SearchResults&) const = default;
    };

    // A playlist as it is pushed to the server.
    struct LocalPlaylist {
        std::string id;
        std::string name;
        // The server's version stamp of the playlist at the last synchronisation.
        std::optional<std::string> baseUpdatedAt;
        // In entry order.
        std::vector<std::string> trackIDs;

        bool operator==(const LocalPlaylist&) const = default;
    };

    // Creates the folder that holds `path` (its failure throws std::filesystem::filesystem_error
    // before any database exists), makes the database and its -wal and -shm files readable and
    // writable by their owner alone (mode 0600), opens the database and brings it to the current
    // schema, then rewrites a search index of an older store once with normalised texts (SQLiteError).
    explicit LibraryStore(std::filesystem::path path);
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Closes the connection; from then on every statement fails with SQLiteError 21 "closed".
    void close();

    // A new subscriber's stream of change signals, registered before this returns. It keeps only the
    // newest pending signal: however many writes happen while the subscriber is busy, it finds one.
    Changes changes() { return changes_.subscribe(1); }
    // One signal to every subscriber, without waiting for any of them.
    void notifyChanged() { changes_.publish(Change{}); }

    // The kv table. Database errors read as none and are dropped on write; no change signal.
    std::optional<std::string> value(std::string_view key);
    // Stores `value`, or deletes the key when it is none.
    void setValue(std::string_view key, const std::optional<std::string>& value);

    // The last applied server revision ("library.rev"); 0 when absent or not a decimal 64-bit integer.
    std::int64_t libraryRevision();

    // Catalogue queries (LibraryStoreQueries.cpp). They never write and never throw for a database
    // error, a closed store included: a list answers empty, an item none and a count 0, and rows read
    // before a failure are dropped. Removed-remote tracks are listed like any other; "downloaded"
    // means a downloads row in the state 'done'.

    // A page of the track list at a row number, for a jump: the rows before it are walked.
    std::vector<Track> tracks(TrackSort sort, bool downloadedOnly, std::int64_t limit, std::int64_t offset);
    // The page of the track list after `after` (from the top when none), in the same order as the
    // form above: it reads only its own rows, through the order's index. A cursor of another order
    // answers an empty page.
    TrackPage trackPage(TrackSort sort, bool downloadedOnly, std::int64_t limit,
                        const std::optional<TrackCursor>& after = std::nullopt);
    std::optional<Track> track(std::string_view id);
    // The tracks of `ids` in their order: unknown ids are skipped, a repeated id repeats its track.
    // Asks 400 ids per statement; a batch that fails is left out while the others still answer.
    std::vector<Track> tracks(std::span<const std::string> ids);
    // By disc, numbered tracks before unnumbered ones, number, title.
    std::vector<Track> albumTracks(std::string_view albumID, bool downloadedOnly);
    // The artist's own tracks, newest album year first, at most 1000.
    std::vector<Track> artistTracks(std::string_view artistID, bool downloadedOnly);
    // Most recently marked first.
    std::vector<Track> favoriteTracks(bool downloadedOnly);
    // Downloaded only: the number of 'done' downloads rows.
    std::int64_t trackCount(bool downloadedOnly);
    // Tracks the server still has.
    std::vector<std::string> allTrackIDs();

    std::vector<Album> albums(AlbumSort sort, bool downloadedOnly, std::int64_t limit);
    std::optional<Album> album(std::string_view id);
    // Most recently marked first.
    std::vector<Album> favoriteAlbums();
    // Albums whose album artist it is, and albums holding one of its own tracks; newest year first.
    std::vector<Album> artistAlbums(std::string_view artistID, bool downloadedOnly);

    // By name, leaving out artists with neither albums nor tracks of their own. Downloaded only: the
    // artists owning a downloaded track or the album it lies on.
    std::vector<Artist> artists(bool downloadedOnly);
    std::optional<Artist> artist(std::string_view id);

    // Artists, albums and live tracks, as the server counts them; each is 0 when its own count fails.
    WireCounts counts();
    // Tracks kept only for their finished download after the server removed them.
    std::int64_t removedTrackCount();
    std::vector<std::string> albumArtworkIDs();

    // Row readers of the shared SELECT forms (CatalogueSelects). A track's 29 columns begin at
    // `start`: 0 for the track queries, 1 where a statement puts another column first.
    static Track decodeTrackRow(const SQLRow& row, int start);
    static Album decodeAlbumRow(const SQLRow& row);
    static Artist decodeArtistRow(const SQLRow& row);

    // Runs body(SQLiteConnection&) under the store's lock between "BEGIN IMMEDIATE" and "COMMIT",
    // rolling back when the body or the commit throws. Sends no change signal: a caller whose write
    // changes what the views show calls notifyChanged after this returns, and only then.
    template <class Body>
    auto transaction(Body&& body) -> std::remove_cvref_t<std::invoke_result_t<Body&, SQLiteConnection&>> {
        const Lock lock(*this);
        return db_.transaction([&] { return std::invoke(body, db_); });
    }

    // Runs body(SQLiteConnection&) under the store's lock, outside any transaction: for reads.
    template <class Body> auto withConnection(Body&& body) -> std::invoke_result_t<Body&, SQLiteConnection&> {
        const Lock lock(*this);
        return std::invoke(body, db_);
    }

    // ---- Catalogue delta writes and reconciliation (LibraryStoreCatalogueWrites.cpp) ----
    // The static writes run on the connection that `transaction` hands its body, inside that
    // transaction, and send no change signal: the synchronisation engine commits, then calls
    // notifyChanged. Each throws SQLiteError at the first failing statement and runs nothing after
    // it, so the caller's rollback leaves every table and "library.rev" as before. The member forms
    // open their own transaction and signal after the commit, and only then.

    // The ids every page of a full pull carried; whatever is missing goes in writePrune.
    struct CatalogueIDs {
        std::unordered_set<std::string> tracks;
        std::unordered_set<std::string> albums;
        std::unordered_set<std::string> artists;
    };

    // Upserts the page's artists, albums and tracks (dropping each track's cached lyrics), applies
    // its tombstones, rewrites the search rows it touched, sends finished downloads whose file
    // changed on the server back to the queue, and records the page's revision.
    static void writeLibraryDelta(SQLiteConnection& db, const WireLibraryDelta& delta);
    void apply(const WireLibraryDelta& delta);

    // The server removed the track: with a finished download it is only flagged removed_remote and
    // keeps playing from its file; otherwise it goes with its search row, download, playlist
    // entries and favourite (lyrics, loudness, pins and plays stay).
    static void removeTrack(SQLiteConnection& db, std::string_view id);

    // After a full pull: removeTrack for each live track missing from `kept`, then the albums and
    // artists missing from it that nothing references any more. No reindex, no revision change.
    static void writePrune(SQLiteConnection& db, const CatalogueIDs& kept);
    void prune(const CatalogueIDs& kept);

    // Rewrites the search rows of the given tracks, of every track of the given albums, and of every
    // track of the given artists or on their albums.
    static void reindexSearch(SQLiteConnection& db, std::span<const std::string> trackIDs,
                              std::span<const std::string> albumIDs, std::span<const std::string> artistIDs);
    // Rewrites, once, a search index whose rows hold the texts as stored rather than normalised (as
    // the store wrote it before): same table, same rows, normalised texts. Throws SQLiteError.
    static void normaliseSearchIndex(SQLiteConnection& db);

    // Replaces the playlists the server knows, their entries and the favourites; playlists created
    // here and not yet on the server stay, playlist pins whose playlist is gone go. Writes nothing
    // and answers false while a local change waits in the ops queue, so a snapshot fetched before
    // that change can never overwrite it; true when written.
    static bool writeUserSnapshot(SQLiteConnection& db, const WireUserSnapshot& snapshot);
    // Signals only when written.
    bool apply(const WireUserSnapshot& snapshot);

    // ---- Full-text search (LibraryStoreSearch.cpp) ----

    // SearchResults (declared above): at most 12 artists, 24 albums and 80 tracks, best first.
    // Tracks whose indexed texts have a token beginning with every word of the query, ranked title
    // first; albums whose normalised title or artist name contains the whole normalised query;
    // artists whose normalised name contains it. Never throws: a list whose statement fails is empty
    // while the others still answer. A query without any letter or number runs no statement.
    SearchResults search(std::string_view query, bool downloadedOnly);

    // A search uses the first maxSearchWords words of its query and the query up to the last of
    // them, so that a pasted page costs no more than a long query.
    static constexpr std::size_t maxSearchWords = 32;

    // The maximal runs of letters and numbers (Unicode properties, whole grapheme clusters) of an
    // already normalised query, in order, at most maxSearchWords. Each reaches FTS5 as a quoted
    // string, so a query carries no FTS5 syntax.
    static std::vector<std::string> searchWords(std::string_view normalisedQuery);

    // ---- Time ----

    // As the other constructor, with every time the store writes taken from `clock`, which must
    // outlive the store.
    LibraryStore(std::filesystem::path path, const Clock& clock) : LibraryStore(std::move(path)) {
        clock_ = &clock;
    }

    // ---- Playlists, favourites and pending operations (LibraryStorePlaylists.cpp) ----
    // Reads never throw: a database error answers empty, none or 0. Each local edit is one
    // transaction that applies the change and queues it in ops; it throws SQLiteError (or JsonError
    // for a payload that is not UTF-8) and then leaves every table as before and sends no signal,
    // else it signals after the commit. Playlists created here have the id "local-" + a UUID until
    // adoptPlaylistID gives them the server's.

    // Playlists not flagged deleted, last edited first, each with up to 4 distinct artwork ids.
    std::vector<Playlist> playlists();
    std::optional<Playlist> playlist(std::string_view id);
    // In position order; entries whose track is unknown are left out.
    std::vector<PlaylistEntry> playlistEntries(std::string_view playlistID);
    // The queue in sending order. Rows whose kind is unknown or whose payload is not a JSON object
    // are left out (and left in the table); `payload` holds the payload's string members.
    std::vector<PendingOp> pendingOps();
    // Every row of ops, readable or not.
    std::int64_t pendingOpCount();
    // The playlist as it is sent to the server, even when flagged deleted.
    std::optional<LocalPlaylist> localPlaylist(std::string_view id);

    // kind "album" marks an album; any other kind a track. At most one favourite operation per item
    // waits in the queue: the new one replaces the earlier and goes last.
    void setFavorite(std::string_view kind, std::string_view id, bool on);
    // Each track id becomes an entry, repeats included. Returns the new local id.
    std::string createPlaylist(std::string_view name, std::span<const std::string> trackIDs);
    // While the server does not know the playlist yet, its edits queue nothing: its creation sends
    // the playlist as it is then.
    void renamePlaylist(std::string_view id, std::string_view name);
    // Drops its queued create, rename, add and set operations and its pin. A playlist the server
    // never saw goes with its entries; any other is flagged deleted and its deletion queued.
    void deletePlaylist(std::string_view id);
    // Appends after the largest position. An empty list does nothing and sends no signal.
    void addToPlaylist(std::string_view id, std::span<const std::string> trackIDs);
    // Keeps the listed entries, numbered from 0 in the list's order, and deletes the others; queues
    // the whole track list in place of the playlist's earlier add and set operations.
    void setPlaylistEntries(std::string_view id, std::span<const std::string> entryIDs);
    // An edit of the entries as a view last read them (`known`): deletes the known entries that
    // `edited` leaves out and numbers `edited` from 0, as setPlaylistEntries does, but keeps the
    // entries added since the view read them, after the edited ones in their order, so that an edit
    // from a stale list cannot delete them.
    void editPlaylistEntries(std::string_view id, std::span<const std::string> known,
                             std::span<const std::string> edited);

    // Queue primitives, run by the edits inside their transaction; they throw at the first failing
    // statement and send no signal. enqueueOp writes the payload's members as JSON strings with
    // "list" as an array of strings, always present.
    static void enqueueOp(SQLiteConnection& db, Timestamp now, PendingOp::Kind kind,
                          const std::map<std::string, std::string>& payload,
                          std::span<const std::string> list);
    static void removePlaylistOps(SQLiteConnection& db, std::span<const PendingOp::Kind> kinds,
                                  std::string_view playlistID);
    static void touchPlaylist(SQLiteConnection& db, Timestamp now, std::string_view id);

    // For the synchronisation engine. All but adoptPlaylistID drop database errors.
    void removeOp(std::int64_t id);
    void failOp(std::int64_t id, std::string_view error);
    // Records in the operation, under sentOpKey in the `iso` form, that its request goes out at
    // `time`: should its answer never be taken in, a later pass knows to look for what it made.
    // Throws on a database error, so that nothing is sent unrecorded.
    void markOpSent(std::int64_t id, Timestamp time);
    static constexpr std::string_view sentOpKey = "sentAt";
    // Stores the server's version stamp in the `iso` form, or clears it. No signal.
    void setPlaylistBase(std::string_view id, std::optional<Timestamp> time);
    // Removes the playlist and its entries (pins and operations stay), then signals.
    void forgetPlaylist(std::string_view id);
    // Clears the deleted flag, then signals.
    void restorePlaylist(std::string_view id);
    // One transaction (errors thrown, signal after the commit) once the server created `sent`, the
    // playlist as its creation carried it (sent.id is the local id): the playlist, its entries and
    // its pin take the server's id, pending creation ends, and every queued payload whose
    // "playlistID" is the local id names the server's instead. Payloads are parsed and written back
    // as JSON, never edited as text; rows that are not JSON objects are left as they are. An edit made
    // meanwhile is queued for the server id: a rename when the name differs from the one sent, a set
    // of the whole track list when the tracks differ. When the playlist was deleted meanwhile, a row
    // flagged deleted holds the server id (with `sent`'s name and no entries) and its deletion is
    // queued.
    void adoptPlaylistID(const LocalPlaylist& sent, std::string_view serverID,
                         std::optional<Timestamp> version);

    // ---- Downloads table, pins and statistics (LibraryStoreDownloads.cpp) ----
    // None of these throws: reads answer empty, none, false or 0 on a database error, and writes
    // drop it. Writes that change what the views show signal, even when they failed, except
    // enqueueDownloads.

    // Running, queued, paused, failed, then any other state (done included); then the latest
    // completion first, then queued_at, then insertion. Without `states` every row; with an empty
    // list none.
    std::vector<DownloadItem> downloads(const std::optional<std::vector<DownloadState>>& states,
                                        std::int64_t limit);
    std::optional<DownloadItem> download(std::string_view trackID);
    // The queued rows, oldest first.
    std::vector<DownloadItem> nextQueuedDownloads(std::int64_t limit);
    // In one transaction: queues each known track still on the server that has no row, and revives
    // failed and paused rows (queued again, error and attempts cleared, place in the queue kept);
    // other rows are left alone. New rows keep the list's order even within one clock tick. Returns
    // the ids queued, in the list's order; on a database error nothing is queued and none returned.
    // Signals only when something was queued.
    std::vector<std::string> enqueueDownloads(std::span<const std::string> trackIDs);
    void setDownloadState(std::string_view trackID, DownloadState state,
                          const std::optional<std::string>& error, bool countAttempt);
    // No signal.
    void setDownloadProgress(std::string_view trackID, std::int64_t bytesReceived, std::int64_t bytesTotal);
    std::int64_t downloadAttempts(std::string_view trackID);
    void completeDownload(std::string_view trackID, std::string_view relativePath,
                          const std::optional<std::string>& assetID, const std::optional<std::string>& sha256,
                          std::int64_t sizeBytes);
    // What a transfer records before it writes to disk (no signal): the asset its partial file is
    // named after, so that the partial of an asset replaced meanwhile can still be found and
    // deleted; and the path it chose before it installs the file there, so that a run that ends
    // between the two finds and replaces its own file instead of filing a second copy.
    void recordDownloadAsset(std::string_view trackID, std::string_view assetID);
    void recordDownloadPath(std::string_view trackID, std::string_view relativePath);
    // Deletes the row; a track the server removed goes too, with its search row. Returns the file's
    // relative path only when the row was actually deleted, so the caller deletes a file that nothing
    // points at any more. With `keepDone`, a `done` row is left as it is, with its track, in the same
    // statement that would delete it, so a download that ends meanwhile keeps its file.
    std::optional<std::string> removeDownload(std::string_view trackID, bool keepDone = false);
    // Rows left downloading by an interrupted run, and rows it left waiting out a back-off (paused
    // with a failure text), go back to the queue, the failure text cleared.
    void requeueInterruptedDownloads();
    // The row becomes `to` (error cleared, attempts and path kept) only while it is in `from`, so a
    // caller whose earlier read went stale changes nothing. Whether it changed; signals only then.
    bool moveDownload(std::string_view trackID, DownloadState from, DownloadState to);
    // Every row in `from` becomes `to` as in moveDownload, in one statement: at most `limit` rows,
    // the oldest in the queue first. How many changed; signals only when some did.
    std::int64_t moveDownloads(DownloadState from, DownloadState to, std::int64_t limit);
    // Whether another track's row already uses the path.
    bool isRelativePathUsed(std::string_view relativePath, std::string_view trackID);

    struct DownloadedFile {
        std::string trackID;
        std::string relativePath;
        std::int64_t sizeBytes = 0;

        friend bool operator==(const DownloadedFile&, const DownloadedFile&) = default;
    };
    // The finished downloads that have a path.
    std::vector<DownloadedFile> downloadedFiles();

    // The library pin has the id "all". Pinning twice keeps one row.
    void setPinned(PinKind kind, std::string_view id, bool on);
    bool isPinned(PinKind kind, std::string_view id);
    // Tracks still on the server, covered by a library, album or playlist pin, without a downloads
    // row in any state.
    std::vector<std::string> missingPinnedTrackIDs();
    // Those of `trackIDs` that no library, album or playlist pin covers, in their order; none on a
    // database error, so that nothing is deleted on a guess.
    std::vector<std::string> unpinnedTrackIDs(std::span<const std::string> trackIDs);
    // Each figure is 0 when its own query fails. `artists` counts the artists that artists(false)
    // lists.
    LibraryStats stats();
    // The sizes of the given tracks that are not downloaded; unknown ids count 0.
    std::int64_t bytesNeeded(std::span<const std::string> trackIDs);
    struct DownloadBacklog {
        std::int64_t tracks = 0;
        std::int64_t bytes = 0;

        bool operator==(const DownloadBacklog&) const = default;
    };
    // The tracks still on the server without a finished download that has a path, counted and their
    // sizes summed in one statement, so a library of 100,000 tracks is not loaded to add it up.
    DownloadBacklog downloadBacklog();

    // ---- Play history, lyrics, loudness and notices (LibraryStorePlays.cpp) ----
    // None of these throws: reads answer empty, none or 0 on a database error, and writes drop it.

    // A play recorded here, waiting to be sent; an id already stored changes nothing. Signals.
    void addPlay(const PlayRecord& record);
    // Oldest first.
    std::vector<PlayRecord> unsyncedPlays(std::int64_t limit);
    // One statement per id, so a failing id does not stop the others. No signal.
    void markPlaysSynced(std::span<const std::string> ids);
    // The server's plays, as sent: inserted in one transaction that a failure rolls back; plays
    // already stored stay as they are. Signals in every case.
    void mergeServerPlays(std::span<const WirePlay> plays);
    // The insertion of mergeServerPlays on the caller's connection, inside its transaction; throws
    // at the first failing statement.
    static void writeServerPlays(SQLiteConnection& db, std::span<const WirePlay> plays);
    // Distinct known tracks by their latest play, newest first, at most `limit`; with
    // `downloadedOnly` only downloaded ones, so the list may come out shorter.
    std::vector<Track> recentlyPlayed(std::int64_t limit, bool downloadedOnly);
    // The newest `limit` plays with their tracks; plays of unknown tracks are left out.
    std::vector<std::pair<PlayRecord, Track>> history(std::int64_t limit);
    // Every play, sent or not.
    std::int64_t playCount();

    // None also for a stored text that no longer decodes.
    std::optional<Lyrics> cachedLyrics(std::string_view trackID);
    // Lyrics that cannot be written as JSON are not stored.
    void cacheLyrics(std::string_view trackID, const Lyrics& lyrics);

    // A file's measured integrated loudness (LUFS) and sample peak (1.0 = full scale).
    struct LoudnessMeasurement {
        double lufs = 0;
        double peak = 0;

        friend bool operator==(const LoudnessMeasurement&, const LoudnessMeasurement&) = default;
    };
    std::optional<LoudnessMeasurement> loudness(std::string_view assetID);
    void setLoudness(std::string_view assetID, double lufs, double peak);

    struct UnmeasuredFile {
        std::string trackID;
        std::string assetID;
        std::string relativePath;

        friend bool operator==(const UnmeasuredFile&, const UnmeasuredFile&) = default;
    };
    // Finished downloads with an asset id and a path whose asset has no measurement, in the order
    // their rows were made.
    std::vector<UnmeasuredFile> downloadedAssetsWithoutLoudness(std::int64_t limit);

    // A text for the user. Signals, so the application model takes it.
    void addNotice(std::string_view text);
    // The notices in the order they came, each given once; no signal.
    std::vector<std::string> takeNotices();

private:
    // Holds the store's mutex; refuses a thread that already holds it instead of deadlocking.
    class Lock {
    public:
        explicit Lock(LibraryStore& store);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        LibraryStore& store_;
    };

    // One transaction: deletes the playlist's entries that `removed` picks, numbers `order` from 0
    // and the entries left out of it after, in their order, and queues the whole track list.
    void writeEntryOrder(std::string_view id, std::span<const std::string> order,
                         const std::function<bool(const std::string&)>& removed);

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    const std::filesystem::path path_;
    SQLiteConnection db_;
    ChangeStream<Change> changes_;
    const Clock* clock_ = &Clock::system();
};

} // namespace lyrelle

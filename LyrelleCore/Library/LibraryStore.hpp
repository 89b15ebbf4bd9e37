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
#include "Library/Album.hpp"
#include "Library/AlbumSort.hpp"
#include "Library/Artist.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Library/Track.hpp"
#include "Library/TrackSort.hpp"
#include "Server/WireCounts.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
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
    // before any database exists), opens the database and brings it to the current schema
    // (SQLiteError).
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

    // A page of the track list.
    std::vector<Track> tracks(TrackSort sort, bool downloadedOnly, std::int64_t limit, std::int64_t offset);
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

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    const std::filesystem::path path_;
    SQLiteConnection db_;
    ChangeStream<Change> changes_;
};

} // namespace lyrelle

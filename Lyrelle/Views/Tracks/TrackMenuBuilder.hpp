#pragma once

#include "Library/Playlist.hpp"
#include "Library/Track.hpp"

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// The context menu of one or several tracks: its entries in order, each with what it acts on.
// Tracks opened from disk take part in the three playback items only. Pure; conditions come from
// the records as given, nothing is read from the store.
namespace lyrelle::TrackMenuBuilder {

enum class Action {
    none, // separators and the submenu
    play,
    playNext,
    addToQueue,
    download,
    removeDownloads,
    toggleFavorite,
    newPlaylist,
    addToPlaylist,
    removeFromPlaylist,
    showAlbum,
    showArtist,
    reveal,
};

struct Entry {
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    QString title{};
    bool destructive = false;
    Action action = Action::none;
    std::vector<Track> tracks{};                 // what the action acts on
    QString target{};                            // a playlist's, album's or artist's id
    std::optional<std::filesystem::path> file{}; // reveal: the downloaded file
    std::vector<Entry> children{};               // submenu

    bool operator==(const Entry&) const = default;
};

struct Input {
    std::vector<Track> tracks{};
    bool hasSession = false;
    std::vector<Playlist> playlists{};
    // The container offers "Retirer de cette liste".
    bool playlistRemoval = false;
    // The downloaded file of a track when it is there (asked only with a session, for one track).
    std::function<std::optional<std::filesystem::path>(const Track&)> localFile{};
};

std::vector<Entry> build(const Input& input);

} // namespace lyrelle::TrackMenuBuilder

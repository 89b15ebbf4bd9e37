#pragma once

#include "Library/Album.hpp"
#include "Library/Playlist.hpp"

#include <QString>
#include <vector>

// The context menu of one album: its entries in order, each with what it does. Pure; the texts and
// the choice between downloading and removing come from the record as given.
namespace lyrelle::AlbumMenuBuilder {

enum class Action {
    none, // separators and the submenu
    play,
    shuffle,
    playNext,
    pin,
    unpin,
    toggleFavorite,
    addToPlaylist,
    showArtist,
};

struct Entry {
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    QString title{};
    bool destructive = false;
    Action action = Action::none;
    QString target{}; // a playlist's or the artist's id
    std::vector<Entry> children{};

    bool operator==(const Entry&) const = default;
};

std::vector<Entry> build(const Album& album, const std::vector<Playlist>& playlists);

} // namespace lyrelle::AlbumMenuBuilder

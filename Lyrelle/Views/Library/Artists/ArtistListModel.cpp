/*
 * Exposes a vector of artists to QML as a flat list model. setArtists compares the new list with
 * the current one and either resets the model or announces a range of changed rows, which lets
 * views keep their cells. Delegates read an artist's fields through the names in roleNames, which
 * data answers by role number.
 */
#include "Views/Library/Artists/ArtistListModel.hpp"

#include "Views/Common/RowChanges.hpp"
#include "Views/Library/Artists/ArtistRules.hpp"

namespace lyrelle {

void ArtistListModel::setArtists(std::vector<Artist> artists) {
    // Computed before the new list is moved from, since both comparisons read the old and the new
    // list by row: the same id means the same artist, full equality means nothing to redraw.
    const RowChanges changes = rowChanges(
        artists_.size(), artists.size(), [&](std::size_t row) { return artists[row].id == artists_[row].id; },
        [&](std::size_t row) { return artists[row] == artists_[row]; });
    if (changes.newList) {
        beginResetModel();
        artists_ = std::move(artists);
        endResetModel();
        return;
    }
    artists_ = std::move(artists);
    // Without a first changed row no signal goes out.
    if (changes.first) {
        emit dataChanged(index(int(*changes.first)), index(int(changes.last)));
    }
}

int ArtistListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(artists_.size());
}

QVariant ArtistListModel::data(const QModelIndex& index, int role) const {
    // Rejects rows outside the list before the unchecked vector access below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Artist& artist = artists_[std::size_t(index.row())];
    switch (role) {
    case idRole:
        return QString::fromStdString(artist.id);
    case nameRole:
        return QString::fromStdString(artist.name);
    case artworkIDRole:
        return QString::fromStdString(artist.artworkID.value_or(std::string()));
    case albumCountTextRole:
        return ArtistRules::albumCount(artist.albumCount);
    default:
        return {};
    }
}

QHash<int, QByteArray> ArtistListModel::roleNames() const {
    return {{idRole, "artistId"},
            {nameRole, "name"},
            {artworkIDRole, "artworkId"},
            {albumCountTextRole, "albumCountText"}};
}

} // namespace lyrelle

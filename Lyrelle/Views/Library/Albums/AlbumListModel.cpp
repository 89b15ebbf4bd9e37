/*
 * Serves album records to item views as one flat list. setAlbums compares the new records with the
 * old ones, then either resets the model or replaces the records in place and announces the
 * changed rows; data answers each role from the record of its row, with the composed texts coming
 * from AlbumRules.
 */
#include "Views/Library/Albums/AlbumListModel.hpp"

#include "Views/Common/RowChanges.hpp"
#include "Views/Library/Albums/AlbumRules.hpp"

namespace lyrelle {

void AlbumListModel::setAlbums(std::vector<Album> albums) {
    // A reload after a change of other things keeps the cards, with the grid's place, the keyboard
    // focus and any menu open on one of them.
    const RowChanges changes = rowChanges(
        albums_.size(), albums.size(), [&](std::size_t row) { return albums[row].id == albums_[row].id; },
        [&](std::size_t row) { return albums[row] == albums_[row]; });
    if (changes.newList) {
        beginResetModel();
        albums_ = std::move(albums);
        endResetModel();
        return;
    }
    // This path announces no inserted or removed rows, so it relies on newList being set whenever
    // the row count differs. The comparison has to be finished before the move, as it reads both
    // lists.
    albums_ = std::move(albums);
    if (changes.first) {
        // The signal names no roles, so views take every role of these rows as changed.
        emit dataChanged(index(int(*changes.first)), index(int(changes.last)));
    }
}

int AlbumListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(albums_.size());
}

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Album& album = albums_[std::size_t(index.row())];
    switch (role) {
    case idRole:
        return QString::fromStdString(album.id);
    case titleRole:
        return QString::fromStdString(album.title);
    case subtitleRole:
        return AlbumRules::subtitle(album);
    case artworkIDRole:
        // An album without artwork gives an empty string, so the delegate gets a string either
        // way.
        return QString::fromStdString(album.artworkID.value_or(std::string()));
    case badgeSymbolRole:
        return AlbumRules::badgeSymbol(AlbumRules::downloadState(album));
    case badgeHelpRole:
        return AlbumRules::badgeHelp(album);
    case favoriteRole:
        return album.favorite;
    case accessibleNameRole:
        return AlbumRules::accessibleName(album);
    default:
        return {};
    }
}

// Delegates bind to these names, so renaming one here means renaming it in the QML that reads it.
QHash<int, QByteArray> AlbumListModel::roleNames() const {
    return {
        {idRole, "albumId"},
        {titleRole, "title"},
        {subtitleRole, "subtitle"},
        {artworkIDRole, "artworkId"},
        {badgeSymbolRole, "badgeSymbol"},
        {badgeHelpRole, "badgeHelp"},
        {favoriteRole, "favorite"},
        {accessibleNameRole, "accessibleName"},
    };
}

} // namespace lyrelle

/*
 * Serves loaded albums to a view through shown_, a list of indexes into loaded_.albums. withKeys
 * prepares albums and keys together, setLoaded installs them, and a filter change recomputes only
 * shown_, leaving the albums in place.
 */
#include "Views/Admin/AdminAlbumsListModel.hpp"

#include "Views/Admin/AdminAlbumRules.hpp"

namespace lyrelle {

AdminAlbumsListModel::Loaded AdminAlbumsListModel::withKeys(std::vector<Album> albums) {
    Loaded loaded{std::move(albums), {}};
    loaded.keys.reserve(loaded.albums.size());
    for (const Album& album : loaded.albums) {
        loaded.keys.push_back(AdminAlbumRules::filterKey(album));
    }
    return loaded;
}

void AdminAlbumsListModel::setLoaded(Loaded loaded) {
    // keys[i] belongs to albums[i]; rows found in the keys are used to index the albums.
    Q_ASSERT(loaded.albums.size() == loaded.keys.size());
    beginResetModel();
    loaded_ = std::move(loaded);
    // The current filter is applied to the new albums, so it survives a reload.
    shown_ = AdminAlbumRules::shownRows(filter_, loaded_.keys);
    endResetModel();
}

void AdminAlbumsListModel::setFilter(const QString& filter) {
    if (filter == filter_) {
        return;
    }
    beginResetModel();
    filter_ = filter;
    shown_ = AdminAlbumRules::shownRows(filter_, loaded_.keys);
    endResetModel();
}

const Album* AdminAlbumsListModel::album(int row) const {
    // With shown_ holding 2 and 5, row 1 gives albums[5] and row 2 gives null. The pointer refers
    // into loaded_, so it must not be kept past the next setLoaded.
    return row >= 0 && std::size_t(row) < shown_.size() ? &loaded_.albums[shown_[std::size_t(row)]] : nullptr;
}

int AdminAlbumsListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant AdminAlbumsListModel::data(const QModelIndex& index, int role) const {
    const Album* shown = album(index.row());
    if (!index.isValid() || !shown) {
        return {};
    }
    switch (role) {
    case idRole:
        return QString::fromStdString(shown->id);
    case titleRole:
        return QString::fromStdString(shown->title);
    case detailRole:
        return AdminAlbumRules::detailLine(*shown);
    case artworkIDRole:
        return QString::fromStdString(shown->artworkID.value_or(""));
    case hasArtworkRole:
        return shown->artworkID.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> AdminAlbumsListModel::roleNames() const {
    return {{idRole, "albumID"},
            {titleRole, "title"},
            {detailRole, "detail"},
            {artworkIDRole, "artworkID"},
            {hasArtworkRole, "hasArtwork"}};
}

} // namespace lyrelle

#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Album.hpp"
#endif

#include <QAbstractListModel>
#include <vector>

namespace lyrelle {

// The albums of a grid or a shelf, in the order given. A row's texts are made when a card asks for
// them, so the model holds nothing beside the records.
//
// Threading: main thread only.
class AlbumListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        subtitleRole,
        artworkIDRole,
        badgeSymbolRole, // empty: no badge
        badgeHelpRole,
        favoriteRole,
        accessibleNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<Album>& albums() const { return albums_; }
    // The album of `row`; none outside the list.
    const Album* album(int row) const {
        return row >= 0 && std::size_t(row) < albums_.size() ? &albums_[std::size_t(row)] : nullptr;
    }
    void setAlbums(std::vector<Album> albums);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Album> albums_;
};

} // namespace lyrelle

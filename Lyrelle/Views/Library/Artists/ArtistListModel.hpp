#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Artist.hpp"
#endif

#include <QAbstractListModel>
#include <vector>

namespace lyrelle {

// The artists of a row of artist cells, in the order given.
//
// Threading: main thread only.
class ArtistListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        nameRole,
        artworkIDRole,
        albumCountTextRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<Artist>& artists() const { return artists_; }
    void setArtists(std::vector<Artist> artists);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Artist> artists_;
};

} // namespace lyrelle

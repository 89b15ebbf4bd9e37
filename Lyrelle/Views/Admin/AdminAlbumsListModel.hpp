#pragma once

#ifndef Q_MOC_RUN
#include "Library/Album.hpp"
#endif

#include <QAbstractListModel>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace lyrelle {

// The albums of the administration's albums pane, in the store's order, and the rows its filter
// keeps. Each album comes with its filter key, made when it was loaded, so that typing in the
// filter normalises only what was typed.
//
// Threading: main thread only.
class AdminAlbumsListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        detailRole,
        artworkIDRole,
        hasArtworkRole,
    };

    // The loaded albums and their keys, one for one.
    struct Loaded {
        std::vector<Album> albums;
        std::vector<std::string> keys;
    };
    // Reads the keys of `albums`: the expensive part of a load, for the worker that loads.
    static Loaded withKeys(std::vector<Album> albums);

    using QAbstractListModel::QAbstractListModel;

    void setLoaded(Loaded loaded);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    // The album shown at `row`; none outside the list.
    const Album* album(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Loaded loaded_;
    QString filter_;
    std::vector<std::size_t> shown_;
};

} // namespace lyrelle

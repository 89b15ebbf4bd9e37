#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <vector>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Audio/AudioQueue.hpp"
#include "Views/Tracks/OfflineAvailabilityCache.hpp"
#endif

namespace lyrelle {

class AppContext;

// Every item of the play queue, played, current and upcoming, one row per item id. The queue's
// edits reach the rows as inserts, removes and moves, so a view keeps its rows (and their state)
// across a reorder; only rows whose content changed are redrawn.
//
// Offline, an item other than the current one whose track is not on this computer carries the
// "icloud.slash" marker; availability is asked once per track until the library, the downloads or
// the connectivity change, and only for the rows a view draws.
//
// Threading: main thread only.
class QueueListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The current item's row, -1 when none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    // Changes when another item becomes current, even at the same row.
    Q_PROPERTY(QString currentItemID READ currentItemID NOTIFY currentChanged)
    Q_PROPERTY(int upcomingCount READ upcomingCount NOTIFY countChanged)

public:
    enum Role {
        itemIdRole = Qt::UserRole + 1,
        titleRole,
        artistNameRole,
        artworkIDRole,
        externalKeyRole,
        durationTextRole,
        isCurrentRole,
        isPastRole,
        markerRole,
    };

    using QAbstractListModel::QAbstractListModel;

    AppContext* context() const { return context_; }
    void setContext(AppContext* context);
    int count() const { return static_cast<int>(items_.size()); }
    int currentRow() const;
    QString currentItemID() const;
    int upcomingCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `items`, `index` being the current item's position.
    void apply(std::vector<QueueItem> items, std::int64_t index);
    void setOnline(bool online);
    void setPlaying(bool playing);
    void setAvailabilityCheck(OfflineAvailabilityCache::Check check);
    void invalidateAvailability();

    // Actions on a row: nothing for a row that is gone.
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void remove(int row);
    // List-move convention: `to` is the row before which the item goes, counted before the move.
    Q_INVOKABLE void move(int from, int to);
    // Moves the row that many rows down (up when negative), no further than the list's ends.
    Q_INVOKABLE void moveBy(int row, int rows);
    Q_INVOKABLE void clearUpcoming();

signals:
    void contextChanged();
    void countChanged();
    void currentChanged();

private:
    void attach(AppContext& context);
    void follow();
    void followSession();
    // Which rows `items` keeps, which of `items` the rows already hold, and how many rows the
    // reorder to `items` would move.
    struct Plan {
        std::vector<bool> keptRows;
        std::vector<bool> present;
        std::size_t moves = 0;
    };
    Plan plan(const std::vector<QueueItem>& items) const;
    void removeMissing(const std::vector<bool>& keptRows);
    void reorder(const std::vector<QueueItem>& items, const std::vector<bool>& present);
    void insertNew(const std::vector<QueueItem>& items, const std::vector<bool>& present);
    void markersChanged();
    QString marker(int row) const;

    // Beyond this many row moves, the rows are replaced at once.
    static constexpr std::size_t maxMoves = 32;

    ContextSlot context_;
    // One allocation per row, so that a reorder or a removal moves pointers, not whole tracks.
    std::vector<std::unique_ptr<QueueItem>> items_;
    std::int64_t index_ = -1;
    bool online_ = true;
    bool playing_ = false;
    mutable OfflineAvailabilityCache availability_;
};

} // namespace lyrelle

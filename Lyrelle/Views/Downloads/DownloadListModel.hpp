#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/DownloadItem.hpp"
#include "Storage/LiveProgress.hpp"
#include "Views/Downloads/DownloadRowRules.hpp"
#endif

#include <QAbstractListModel>
#include <QLocale>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lyrelle {

// The sections of the downloads page as one list: for each section that has items, a header row
// ("En cours", "En attente", "Échecs", "Terminés (N)") and then its items, in the order the store
// gave them (only the first 400 finished ones). Item rows carry what DownloadRowRules makes of the
// item and of its running transfer, computed when a row is read.
//
// A load changes only the rows that changed: within each section, the rows that went are removed
// and the new ones inserted (a row that moved goes and comes back), so the list keeps its place while
// downloads move from one section to the next. A progress report changes only the rows of the transfers it
// concerns, found through an index by track id, so its cost does not grow with the list.
//
// Threading: main thread only.
class DownloadListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum class Section { running, waiting, failed, done };
    enum Role {
        kindRole = Qt::UserRole + 1, // "header" or "item"
        headerTitleRole,
        trailingRole, // the header's button: "retryAll", "deleteAll" or ""
        trackIdRole,
        titleRole,
        subtitleRole,
        artworkIdRole,
        detailRole, // DownloadRowRules::Detail
        progressRole,
        errorRole,
        sizesRole,
        statusRole,
        liveRole,
        stateSymbolRole,
        stateTextRole,
        removalSymbolRole,
        removalTextRole,
    };

    explicit DownloadListModel(QObject* parent = nullptr);

    // A done download's date is written in `locale` and `zone`.
    void setDateFormat(const QLocale& locale, const QTimeZone& zone);
    // The rows of `items`, listed in the store's order.
    void setItems(std::vector<DownloadItem> items);
    // The running transfers' progress by track id: the rows whose entry came, went or changed are
    // announced.
    void setLive(const std::map<std::string, LiveProgress>& live);

    const std::vector<DownloadItem>& items() const { return items_; }
    // How many items each section holds, the finished ones beyond those shown included.
    std::size_t count(Section section) const { return counts_[std::size_t(section)]; }
    // The item shown on `row`, or null for a header or a row out of range.
    const DownloadItem* item(int row) const;
    // Whether any item waits in the queue (not paused).
    bool anyQueued() const { return queued_; }
    // The ids of every finished download, in list order, also those not shown.
    std::vector<std::string> doneIDs() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // One row: a section's header (no item) or an item of `items_`.
    struct Entry {
        Section section = Section::running;
        const DownloadItem* item = nullptr;

        bool sameRow(const Entry& other) const;
    };
    // Removes and inserts rows, section by section, until the rows stand for the downloads of `made`.
    void replaceChangedRows(const std::vector<Entry>& made);
    // The item's row as the rules make it; the last one made is kept, since a delegate reads every
    // role of its row in turn.
    const DownloadRowRules::Row& rowView(int row, const DownloadItem& item) const;

    std::vector<DownloadItem> items_;
    std::vector<Entry> rows_;
    // Every item of each section, those not shown included.
    std::array<std::size_t, 4> counts_{};
    bool queued_ = false;
    // The row of each item shown, by track id (views into `items_`).
    std::unordered_map<std::string_view, int> rowOf_;
    std::map<std::string, LiveProgress> live_;
    QLocale locale_;
    QTimeZone zone_;
    mutable int viewedRow_ = -1;
    mutable DownloadRowRules::Row viewed_;
};

} // namespace lyrelle

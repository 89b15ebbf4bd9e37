/*
 * Keeps the sidebar's rows and the selected item, and reports changes to the views as narrowly as
 * it can. The selection is stored as an item and not as a row number, so it survives new rows and
 * matches none while its item is not listed. Whether a row is selected is worked out on each read.
 */
#include "Views/Shell/SidebarListModel.hpp"

#include <algorithm>

namespace lyrelle {

namespace {

// A new title, badge or pin keeps the shape; adding, removing or reordering playlists changes it.
bool sameShape(const SidebarRules::Row& a, const SidebarRules::Row& b) {
    return a.kind == b.kind && a.section == b.section && a.item == b.item;
}

QString kindName(SidebarRules::RowKind kind) {
    switch (kind) {
    case SidebarRules::RowKind::section:
        return QStringLiteral("section");
    case SidebarRules::RowKind::playlist:
        return QStringLiteral("playlist");
    case SidebarRules::RowKind::newPlaylist:
        return QStringLiteral("newPlaylist");
    }
    return {};
}

} // namespace

void SidebarListModel::setRows(std::vector<SidebarRules::Row> rows) {
    // This form of std::equal also compares the lengths, so the loop below can index both lists
    // with the same number.
    if (!std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(), sameShape)) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
        // The comparison covers the whole row, so an unchanged one sends no signal.
        if (rows[at] != rows_[at]) {
            rows_[at] = std::move(rows[at]);
            emit dataChanged(index(int(at)), index(int(at)));
        }
    }
}

void SidebarListModel::setSelection(const std::optional<SidebarItem>& selection) {
    if (selection == selection_) {
        return;
    }
    // The old row has to be looked up before `selection_` changes. Moving from row 2 to row 5
    // announces just these two; -1, for no row, is skipped.
    const int before = selectedRow();
    selection_ = selection;
    const int after = selectedRow();
    for (const int changed : {before, after}) {
        if (changed >= 0) {
            emit dataChanged(index(changed), index(changed), {selectedRole});
        }
    }
}

int SidebarListModel::selectedRow() const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [this](const SidebarRules::Row& row) { return isSelected(row); });
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

bool SidebarListModel::isSelected(const SidebarRules::Row& row) const {
    // The new-playlist button has no item: without the first test it would equal an empty
    // selection and show as selected.
    return row.item && row.item == selection_;
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SidebarRules::Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case kindRole:
        return kindName(row.kind);
    case sectionRole:
        return row.section;
    case titleRole:
        return row.title;
    case symbolRole:
        return row.symbol;
    case badgeRole:
        return row.badge;
    case pinnedRole:
        return row.pinned;
    case selectedRole:
        return isSelected(row);
    case keepOfflineTitleRole:
        return SidebarRules::keepOfflineTitle(row.pinned);
    // The button has no item to read an id from, so it answers with an empty string.
    case playlistIDRole:
        return row.item ? row.item->playlistID : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SidebarListModel::roleNames() const {
    return {{kindRole, "kind"},
            {sectionRole, "section"},
            {titleRole, "title"},
            {symbolRole, "symbol"},
            {badgeRole, "badge"},
            {pinnedRole, "pinned"},
            {selectedRole, "selected"},
            {keepOfflineTitleRole, "keepOfflineTitle"},
            {playlistIDRole, "playlistID"}};
}

} // namespace lyrelle

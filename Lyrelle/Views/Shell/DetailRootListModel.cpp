/*
 * Shows the current root page as a single row and swaps that row when the root's key changes.
 * `setRoot` drives the swap, and `data` looks the root's page up in the page table to give its
 * source and starting properties.
 */
#include "Views/Shell/DetailRootListModel.hpp"

#include "Views/Shell/PageTable.hpp"

namespace lyrelle {

void DetailRootListModel::setRoot(const DetailRoot& root) {
    if (root.key() == root_.key()) {
        return;
    }
    // The root is replaced while the row count is 0, so the old row cannot show the new root's
    // data.
    beginRemoveRows({}, 0, 0);
    shown_ = false;
    endRemoveRows();
    beginInsertRows({}, 0, 0);
    root_ = root;
    shown_ = true;
    endInsertRows();
}

int DetailRootListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !shown_ ? 0 : 1;
}

QVariant DetailRootListModel::data(const QModelIndex& index, int role) const {
    // Also rejects row 0 during a swap, when rowCount() gives 0.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const PageTable::Page* page = PageTable::find(PageTable::rootPages(), root_.page());
    if (!page) {
        return {};
    }
    switch (role) {
    case pageRole:
        return PageTable::source(*page);
    case pagePropertiesRole:
        return PageTable::properties(*page, root_.playlistID());
    default:
        return {};
    }
}

QHash<int, QByteArray> DetailRootListModel::roleNames() const {
    return {{pageRole, "page"}, {pagePropertiesRole, "pageProperties"}};
}

} // namespace lyrelle

#pragma once

#include "Views/Shell/SidebarRules.hpp"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace lyrelle {

// The sidebar's rows with the one that is selected. New rows of the same shape (the same kinds,
// sections and items) change the rows in place, so a badge or a pin changes no more than its row;
// any other change resets the list.
//
// Threading: main thread only.
class SidebarListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        kindRole = Qt::UserRole + 1,
        sectionRole,
        titleRole,
        symbolRole,
        badgeRole,
        pinnedRole,
        selectedRole,
        keepOfflineTitleRole,
        playlistIDRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<SidebarRules::Row>& rows() const { return rows_; }
    void setRows(std::vector<SidebarRules::Row> rows);
    void setSelection(const std::optional<SidebarItem>& selection);
    // The selected row, or -1.
    Q_INVOKABLE int selectedRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool isSelected(const SidebarRules::Row& row) const;

    std::vector<SidebarRules::Row> rows_;
    std::optional<SidebarItem> selection_;
};

} // namespace lyrelle

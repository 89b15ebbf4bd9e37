#pragma once

#include "Views/Shell/MainRules.hpp"

#include <QAbstractListModel>

namespace lyrelle {

// The one page at the root of the detail column, as a one-row list: when the root's key changes the
// row is removed and inserted again, so the view builds a new page (with fresh state) exactly then.
// Roles: "page", the page's component (PageTable), and "pageProperties", what it starts with.
//
// Threading: main thread only.
class DetailRootListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { pageRole = Qt::UserRole + 1, pagePropertiesRole };

    using QAbstractListModel::QAbstractListModel;

    const DetailRoot& root() const { return root_; }
    void setRoot(const DetailRoot& root);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    DetailRoot root_;
    // False only between the removal of the former root's row and the insertion of the new one.
    bool shown_ = true;
};

} // namespace lyrelle

#pragma once

#include "Model/Route.hpp"

#include <QAbstractListModel>
#include <QList>

namespace lyrelle {

// The pages pushed on the detail column, one row per route of the model's path. A new path keeps
// the rows of the common prefix (their pages keep their state) and removes and inserts the rest.
// Roles: "page", the route's page's component (PageTable), and "pageProperties", what it starts with.
//
// Threading: main thread only.
class RouteStackListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { pageRole = Qt::UserRole + 1, pagePropertiesRole };

    using QAbstractListModel::QAbstractListModel;

    void setRoutes(const QList<Route>& routes);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Route> routes_;
};

} // namespace lyrelle

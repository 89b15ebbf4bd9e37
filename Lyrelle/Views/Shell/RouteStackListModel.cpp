/*
 * Shows the navigation path to QML as rows and changes only those after the first difference
 * between the old and new paths. A row's page is found by its kind's enum key, so the keys of
 * Route::Kind must match the names in PageTable's route table.
 */
#include "Views/Shell/RouteStackListModel.hpp"

#include "Views/Shell/PageTable.hpp"

#include <QMetaEnum>
#include <algorithm>

namespace lyrelle {

void RouteStackListModel::setRoutes(const QList<Route>& routes) {
    // From A, B, C to A, D, `common` is 1: rows 1 to 2 are removed, then D is inserted as row 1.
    const auto [kept, unused] = std::mismatch(routes_.begin(), routes_.end(), routes.begin(), routes.end());
    const auto common = qsizetype(kept - routes_.begin());
    if (common < routes_.size()) {
        beginRemoveRows({}, int(common), int(routes_.size() - 1));
        routes_.resize(common);
        endRemoveRows();
    }
    if (common < routes.size()) {
        beginInsertRows({}, int(common), int(routes.size() - 1));
        routes_.append(routes.mid(common));
        endInsertRows();
    }
}

int RouteStackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(routes_.size());
}

QVariant RouteStackListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Route& route = routes_[index.row()];
    // Each route's page bears the name of its kind.
    const PageTable::Page* page =
        PageTable::find(PageTable::routePages(),
                        QString::fromLatin1(QMetaEnum::fromType<Route::Kind>().valueToKey(int(route.kind))));
    // A kind whose key has no page in the table gives empty values for both roles.
    if (!page) {
        return {};
    }
    switch (role) {
    case pageRole:
        return PageTable::source(*page);
    case pagePropertiesRole:
        return PageTable::properties(*page, route.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStackListModel::roleNames() const {
    return {{pageRole, "page"}, {pagePropertiesRole, "pageProperties"}};
}

} // namespace lyrelle

#include "Views/Shell/RouteStackListModel.hpp"

#include <algorithm>

namespace lyrelle {

void RouteStackListModel::setRoutes(const QList<Route>& routes) {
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
    switch (role) {
    case pageRole:
        switch (route.kind) {
        case Route::Kind::album:
            return QStringLiteral("album");
        case Route::Kind::artist:
            return QStringLiteral("artist");
        case Route::Kind::playlist:
            return QStringLiteral("playlist");
        }
        return {};
    case routeIDRole:
        return route.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStackListModel::roleNames() const {
    return {{pageRole, "page"}, {routeIDRole, "routeID"}};
}

} // namespace lyrelle

/*
 * Exposes the model's toasts as list rows and updates them by difference instead of resetting.
 * Each toastsChanged brings the whole list to setToasts, which compares it with toasts_ by id,
 * first removing rows and then inserting. Both steps announce single rows, so views keep the
 * delegates of toasts that stay.
 */
#include "Views/Shell/ToastListModel.hpp"

#include "Model/AppModel.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/Tint.hpp"

#include <algorithm>

namespace lyrelle {

namespace {

bool holds(const QList<Toast>& toasts, const QString& id) {
    return std::any_of(toasts.begin(), toasts.end(), [&id](const Toast& toast) { return toast.id == id; });
}

} // namespace

void ToastListModel::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void ToastListModel::attach(AppContext& context) {
    AppModel* app = context.app();
    connect(app, &AppModel::toastsChanged, this, [this, app] { setToasts(app->toasts()); });
    // Toasts already present when the context arrives would otherwise wait for the next change.
    setToasts(app->toasts());
}

void ToastListModel::setToasts(const QList<Toast>& toasts) {
    // Going from the last row up, a removal does not shift the rows still to be checked.
    for (auto row = toasts_.size() - 1; row >= 0; --row) {
        if (!holds(toasts, toasts_[row].id)) {
            beginRemoveRows({}, int(row), int(row));
            toasts_.removeAt(row);
            endRemoveRows();
        }
    }
    // The rows left are in the new list's order; the new toasts go in between them.
    for (qsizetype row = 0; row < toasts.size(); ++row) {
        // From A, B, C to B, X, C: A has been removed, B matches row 0, X is inserted at row 1,
        // and C, pushed down, matches row 2.
        if (row < toasts_.size() && toasts_[row].id == toasts[row].id) {
            continue;
        }
        if (!holds(toasts_, toasts[row].id)) {
            beginInsertRows({}, int(row), int(row));
            toasts_.insert(row, toasts[row]);
            endInsertRows();
        }
    }
}

int ToastListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(toasts_.size());
}

QVariant ToastListModel::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index yields an empty value here, before it can reach toasts_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Toast& toast = toasts_[index.row()];
    switch (role) {
    case textRole:
        return toast.text;
    case symbolRole:
        return toast.isError ? QStringLiteral("exclamationmark.triangle.fill")
                             : QStringLiteral("checkmark.circle.fill");
    case tintRole:
        return int(toast.isError ? Tint::orange : Tint::green);
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastListModel::roleNames() const {
    return {{textRole, "text"}, {symbolRole, "symbol"}, {tintRole, "tint"}};
}

} // namespace lyrelle

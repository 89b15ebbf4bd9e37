/*
 * Serves the account's sessions to the view by role. Rows are kept as received, and their texts
 * are made at each read from the user agent, the current flag and the last-seen time, with the
 * locale and zone fixed at construction.
 */
#include "Views/Settings/SessionListModel.hpp"

#include "Views/Common/DateTexts.hpp"
#include "Views/Settings/AccountSettingsRules.hpp"

namespace lyrelle {

SessionListModel::SessionListModel(QLocale locale, QTimeZone zone, QObject* parent)
    : QAbstractListModel(parent), locale_(std::move(locale)), zone_(std::move(zone)) {}

void SessionListModel::setRows(std::vector<SessionRow> rows) {
    if (rows == rows_) {
        return;
    }
    // Compared before the move below, which replaces the old rows and empties the new list.
    const bool counted = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // Sent after the reset has ended, so a listener reading count gets the new number.
    if (counted) {
        emit countChanged();
    }
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SessionRow& row = rows_[std::size_t(index.row())];
    switch (role) {
    case sessionIDRole:
        return QString::fromStdString(row.id);
    case labelRole:
    case Qt::DisplayRole:
        return AccountSettingsRules::sessionLabel(QString::fromStdString(row.userAgent));
    case valueRole:
        // The session of this computer shows these words in place of its date.
        return row.current ? QStringLiteral("cette session")
                           : DateTexts::dateAndTime(row.lastSeenAt, locale_, zone_);
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
    return {{sessionIDRole, "sessionID"}, {labelRole, "label"}, {valueRole, "value"}};
}

} // namespace lyrelle

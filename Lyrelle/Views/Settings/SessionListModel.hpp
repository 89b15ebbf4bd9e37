#pragma once

#include <QAbstractListModel>
#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>
#include <vector>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Views/Settings/SessionRow.hpp"
#endif

namespace lyrelle {

// The account's open sessions in the order the server listed them: each one's label and, beside
// it, "cette session" for this computer's or when it was last seen.
//
// Threading: main thread only.
class SessionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the account settings page makes it")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { sessionIDRole = Qt::UserRole + 1, labelRole, valueRole };

    // Dates are written in `locale` and `zone`.
    SessionListModel(QLocale locale, QTimeZone zone, QObject* parent = nullptr);

    const std::vector<SessionRow>& rows() const { return rows_; }
    // Replaces the rows when `rows` differ from them.
    void setRows(std::vector<SessionRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    const QLocale locale_;
    const QTimeZone zone_;
    std::vector<SessionRow> rows_;
};

} // namespace lyrelle

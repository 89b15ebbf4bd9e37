#pragma once

#include "Model/Toast.hpp"
#include "Views/Common/ContextSlot.hpp"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The model's toasts, oldest first, as rows that keep their identity: a new list removes the rows
// of toasts that went and inserts those that came, so each row slides in and out on its own.
//
// Threading: main thread only.
class ToastListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    enum Role { textRole = Qt::UserRole + 1, symbolRole, tintRole };

    using QAbstractListModel::QAbstractListModel;

    AppContext* context() const { return context_; }
    // Set once; the rows follow that context's model from then on.
    void setContext(AppContext* context);
    void setToasts(const QList<Toast>& toasts);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();

private:
    void attach(AppContext& context);
    ContextSlot context_;
    QList<Toast> toasts_;
};

} // namespace lyrelle

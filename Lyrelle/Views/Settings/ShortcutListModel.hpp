#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace lyrelle {

class AppContext;

// The rows of the shortcuts page, one per keyboard command in the commands' order, following the
// user's shortcuts.
//
// Roles: "command" (the raw value), "title", "shortcutText" (the command's shortcut, the user's or
// its default, as the menus write it) and "custom" (the user has one of their own).
//
// Threading: main thread only.
class ShortcutListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    enum Role { commandRole = Qt::UserRole + 1, titleRole, shortcutTextRole, customRole };

    struct Row {
        QString command;
        QString title;
        QString shortcutText;
        bool custom = false;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    AppContext* context() const { return context_; }
    // Set once.
    void setContext(AppContext* context);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();

private:
    void attach(AppContext& context);
    std::vector<Row> made() const;
    void refresh();

    ContextSlot context_;
    std::vector<Row> rows_;
};

} // namespace lyrelle

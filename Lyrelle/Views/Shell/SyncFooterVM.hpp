#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;
namespace SyncFooterRules {
struct Status;
} // namespace SyncFooterRules

// The sync footer's dot, lines and button, following the model and its settings live, and the
// button's action. Times show in the default locale and the system's time zone.
//
// Threading: main thread only.
class SyncFooterVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int dot READ dot NOTIFY statusChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY statusChanged)
    Q_PROPERTY(QString text READ text NOTIFY statusChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY statusChanged)
    Q_PROPERTY(bool canSync READ canSync NOTIFY statusChanged)

public:
    using QObject::QObject;

    AppContext* context() const { return context_; }
    // Set once.
    void setContext(AppContext* context);

    int dot() const;
    // Empty without an account.
    QString accountName() const;
    QString text() const;
    bool syncing() const;
    bool canSync() const;

    // The sync button: a pass now.
    Q_INVOKABLE void sync();

signals:
    void contextChanged();
    void statusChanged();

private:
    SyncFooterRules::Status status() const;

    QPointer<AppContext> context_;
};

} // namespace lyrelle

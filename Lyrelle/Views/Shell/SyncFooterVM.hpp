#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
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
class SyncFooterVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int dot READ dot NOTIFY statusChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY statusChanged)
    Q_PROPERTY(QString text READ text NOTIFY statusChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY statusChanged)
    Q_PROPERTY(bool canSync READ canSync NOTIFY statusChanged)

public:
    using ViewModel::ViewModel;

    int dot() const;
    // Empty without an account.
    QString accountName() const;
    QString text() const;
    bool syncing() const;
    bool canSync() const;

    // The sync button: a pass now.
    Q_INVOKABLE void sync();

signals:
    void statusChanged();

private:
    void attach(AppContext& context) override;
    SyncFooterRules::Status status() const;
};

} // namespace lyrelle

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// Which screen fills the main window, by the model's phase: "spinner" while the model starts,
// "welcome" while nobody is signed in, "main" once a library is open; `screen` is its component
// (PageTable), empty before the context arrives.
//
// Threading: main thread only.
class RootVM : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QUrl screen READ screen NOTIFY screenChanged)

public:
    using QObject::QObject;

    AppContext* context() const { return context_; }
    // Set once.
    void setContext(AppContext* context);
    QUrl screen() const;

signals:
    void contextChanged();
    void screenChanged();

private:
    QString screenName() const;

    QPointer<AppContext> context_;
};

} // namespace lyrelle

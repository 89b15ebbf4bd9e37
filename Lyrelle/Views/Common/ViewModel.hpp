#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The base of the view models that are plain QObjects: the `context` property, taken as
// ContextSlot says (set once; `attach` runs, then every derived property is notified). A subclass makes
// its connections in `attach` and reads the context through `context_`.
//
// Threading: main thread only.
class ViewModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ANONYMOUS
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    AppContext* context() const { return context_; }
    void setContext(AppContext* context);

signals:
    void contextChanged();

protected:
    using QObject::QObject;

    // The context has arrived: connect to what it holds and read what it brings. Nothing by default.
    virtual void attach(AppContext& context);

    ContextSlot context_;
};

} // namespace lyrelle

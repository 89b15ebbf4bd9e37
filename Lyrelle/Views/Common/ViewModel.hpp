#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;

// The base of the view models that are plain QObjects: the `context` property, taken as
// ContextSlot says (set once; `attach` runs, then what the arrival changed is announced). A subclass
// makes its connections in `attach` and reads the context through `context_`.
//
// Subclasses name it in full (`public lyrelle::ViewModel`): this Qt's type registrar finds a base
// class only by its full name, and a QML type without its base is left to the interpreter.
//
// Threading: main thread only.
class ViewModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ANONYMOUS
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    using QObject::QObject;

    AppContext* context() const { return context_; }
    void setContext(AppContext* context);

signals:
    void contextChanged();

protected:
    // The context has arrived: connect to what it holds and read what it brings. Nothing by default.
    virtual void attach(AppContext& context);

    ContextSlot context_;
};

} // namespace lyrelle

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace lyrelle {

// Keeps the control that takes the keyboard in view: when the focus of the window moves to an item
// inside `scope`, every scrolled view between the two scrolls, as little as it can, so that the item
// shows whole (its top first when it is taller than the view). Without it, Tab and the arrows act on
// controls below the fold with nothing visible.
//
// Threading: main thread only.
class FocusInView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)

public:
    explicit FocusInView(QObject* parent = nullptr);

    QQuickItem* scope() const { return scope_; }
    void setScope(QQuickItem* scope);

    // Where a view scrolled to `contentY`, `viewHeight` high, scrolls to show the span from `top` to
    // `bottom` of its content, with a small margin, kept between `lowest` and `highest`. Pure.
    static double revealedY(double contentY, double viewHeight, double top, double bottom, double lowest,
                            double highest);

signals:
    void scopeChanged();

private:
    void followWindow();
    void reveal();

    QPointer<QQuickItem> scope_;
    QMetaObject::Connection windowChange_;
    QMetaObject::Connection focusChange_;
};

} // namespace lyrelle

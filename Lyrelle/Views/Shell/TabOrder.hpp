#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace lyrelle {

// The order in which Tab goes round the parts of a window: through `parts` one after the other, round
// the end, and through each part's own items in the item tree's order. Shift+Tab goes the other way.
// A part with nothing to take the keys (hidden, disabled) is passed by. The item tree alone puts the
// main window's toolbar after the page and the player bar, and its sync button between the sidebar
// and the page; keys anywhere else (a popup, a dialog, a panel over the parts) follow the tree.
// Tab into a list goes to its rows, not to the header button that had the keys last.
//
// It filters the key events of the parts' window, after the application's own filters have seen them.
//
// Threading: main thread only.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QQuickItem*> parts READ parts WRITE setParts NOTIFY partsChanged)

public:
    explicit TabOrder(QObject* parent = nullptr);

    QList<QQuickItem*> parts() const;
    void setParts(const QList<QQuickItem*>& parts);

signals:
    void partsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    // The part holding `item`, or -1.
    int partOf(const QQuickItem* item) const;
    // Moves the keys from part `from` to the nearest part, that way, with an item to take them;
    // false when none has one.
    bool enterNextPart(int from, bool forward) const;

    QList<QPointer<QQuickItem>> parts_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowChange_;
};

} // namespace lyrelle

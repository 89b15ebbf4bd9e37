#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// Keeps the gestures that start on its content to its content. Qt hands a press to the pointer
// handlers of every item under the pointer, those of a page that a popover or an overlay covers
// too, and a list of that page may then take over a drag that began above it. Once something
// inside holds the point, each later move and the release first drop the watch that handlers
// outside the fence keep on it.
//
// Threading: main thread only.
class GestureFence : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit GestureFence(QQuickItem* parent = nullptr);

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    // Whether `grabber`, an item or a pointer handler, lies inside the fence.
    bool holds(const QObject* grabber) const;
};

} // namespace lyrelle

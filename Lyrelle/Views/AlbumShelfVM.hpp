#pragma once

#include "Views/AlbumListModel.hpp"
#ifndef Q_MOC_RUN
#include "Views/AlbumActionsController.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;
class StoreBridge;

// One shelf of album cards inside a page: its albums and what its cards and their menus do. The
// page fills it.
//
// Threading: main thread only.
class AlbumShelfVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a page makes its shelves")
    Q_PROPERTY(lyrelle::AlbumListModel* albums READ albums CONSTANT)

public:
    using QObject::QObject;

    // Both outlive the shelf.
    void setContext(AppContext* context, StoreBridge* bridge) { actions_.setContext(context, bridge); }
    AlbumListModel* albums() { return &albums_; }
    bool isEmpty() const { return albums_.albums().empty(); }

    // The card's click, its play button, its menu and the menu's choice; rows of `albums`.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE QVariantList menuFor(int row);
    Q_INVOKABLE void trigger(int entry, int child = -1);

private:
    const Album* album(int row) const;

    AlbumListModel albums_;
    AlbumActionsController actions_;
};

} // namespace lyrelle

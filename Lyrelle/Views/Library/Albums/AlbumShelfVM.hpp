#pragma once

#include "Views/Library/Albums/AlbumListModel.hpp"
#ifndef Q_MOC_RUN
#include "Views/Library/Albums/AlbumActionsController.hpp"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class AppContext;
class StoreBridge;

// Album cards in a row or a grid: their albums and what the cards and their menus do. The page
// fills the albums.
//
// Threading: main thread only.
class AlbumShelfVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a page makes its cards' view model")
    Q_PROPERTY(lyrelle::AlbumListModel* albums READ albums CONSTANT)

public:
    using QObject::QObject;

    // Both outlive the shelf.
    void setActions(AppContext* context, StoreBridge* bridge) { actions_.setContext(context, bridge); }
    AlbumListModel* albums() { return &albums_; }
    std::size_t count() const { return albums_.albums().size(); }
    bool isEmpty() const { return count() == 0; }

    // The card's click, its play button, its menu and the menu's choice; rows of `albums`.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE QVariantList menuFor(int row);
    Q_INVOKABLE void trigger(int entry, int child = -1);

private:
    AlbumListModel albums_;
    AlbumActionsController actions_;
};

} // namespace lyrelle

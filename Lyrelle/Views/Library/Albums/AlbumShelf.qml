import QtQuick
import Lyrelle.Views

// The albums of `vm.albums` as a lazy row of 150-point cards, 18 apart, scrolling sideways without
// a scroll bar. Tab reaches it, the arrows move along it and Return opens the album.
ListView {
    id: shelf
    objectName: "albumShelf"

    property var vm
    readonly property real cardSize: 150
    // No current card: a view keeps its current item alive, artwork load and all, when it scrolls out.
    currentIndex: -1
    activeFocusOnTab: true
    Keys.onReturnPressed: vm.open(currentIndex)
    Keys.onEnterPressed: vm.open(currentIndex)

    KeyboardPlace {
        id: place
        view: shelf
    }
    Keys.onPressed: event => place.openMenu(event)

    FontMetrics {
        id: titleMetrics
        font.pixelSize: Typography.callout
    }
    FontMetrics {
        id: subtitleMetrics
        font.pixelSize: Typography.caption
    }

    orientation: ListView.Horizontal
    spacing: 18
    topMargin: 6
    bottomMargin: 6
    leftMargin: 2
    rightMargin: 2
    implicitHeight: cardSize + 12 + titleMetrics.height + subtitleMetrics.height + topMargin + bottomMargin
    model: vm ? vm.albums : null
    delegate: AlbumCard {
        required property var model

        vm: shelf.vm
        index: model.index
        size: shelf.cardSize
        title: model.title
        subtitle: model.subtitle
        artworkId: model.artworkId
        badgeSymbol: model.badgeSymbol
        badgeHelp: model.badgeHelp
        accessibleName: model.accessibleName
        keyboardFocus: shelf.activeFocus && shelf.currentIndex === model.index
    }
}

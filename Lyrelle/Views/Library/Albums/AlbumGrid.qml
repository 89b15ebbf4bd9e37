import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The albums of `vm.albums` as a lazy grid of 160-point cards in adaptive columns of 160 to 200
// points, 20 apart, rows 24 apart; what is left over stays at the trailing side. The grid scrolls
// itself; Tab reaches it, the arrows move through it and Return opens the album. Place it with its
// right edge `columnSpacing` past the space the columns may take: a column's cell holds the spacing
// after it.
GridView {
    id: grid
    objectName: "albumGrid"

    property var vm
    readonly property real cardSize: 160
    readonly property real columnSpacing: 20
    readonly property real rowSpacing: 24
    readonly property alias columns: layout.columns
    // No current card: a view keeps its current item alive, artwork load and all, when it scrolls out.
    currentIndex: -1
    activeFocusOnTab: true
    Keys.onReturnPressed: vm.open(currentIndex)
    Keys.onEnterPressed: vm.open(currentIndex)

    KeyboardPlace {
        id: place
        view: grid
    }
    Keys.onPressed: event => place.openMenu(event)

    AdaptiveColumns {
        id: layout
        width: grid.width - grid.columnSpacing
        minimum: 160
        maximum: 200
        spacing: grid.columnSpacing
    }
    FontMetrics {
        id: titleMetrics
        font.pixelSize: Typography.callout
    }
    FontMetrics {
        id: subtitleMetrics
        font.pixelSize: Typography.caption
    }

    model: vm ? vm.albums : null
    cellWidth: layout.columnWidth + columnSpacing
    cellHeight: cardSize + 12 + titleMetrics.height + subtitleMetrics.height + rowSpacing
    delegate: Item {
        id: cell

        required property int index
        required property var model

        function openMenu(atItem) {
            card.openMenu(atItem);
        }

        width: grid.cellWidth
        height: grid.cellHeight

        AlbumCard {
            id: card
            x: Math.max(0, (layout.columnWidth - width) / 2)
            vm: grid.vm
            index: cell.index
            size: grid.cardSize
            title: cell.model.title
            subtitle: cell.model.subtitle
            artworkId: cell.model.artworkId
            badgeSymbol: cell.model.badgeSymbol
            badgeHelp: cell.model.badgeHelp
            accessibleName: cell.model.accessibleName
            keyboardFocus: grid.activeFocus && grid.currentIndex === cell.index
        }
    }
}

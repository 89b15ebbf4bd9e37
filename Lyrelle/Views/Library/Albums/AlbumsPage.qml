import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The whole album collection as a grid, in the order chosen from "Trier"; downloaded albums only
// while the filter is in effect.
Item {
    id: page
    objectName: "albumsPage"

    readonly property string title: "Albums"
    readonly property string subtitle: vm.subtitle
    readonly property Component toolbarItems: SortButton {
        name: "albumSort"
        toolTipText: "Ordre des albums"
        current: vm.sortRaw
        orders: vm.sortOrders
        onChosen: raw => vm.sortRaw = raw
    }

    AlbumsPageVM {
        id: vm
        objectName: "albumsPageVM"
        context: AppContext
    }

    EmptyState {
        objectName: "albumsEmptyState"
        anchors.fill: parent
        visible: vm.showsEmptyState
        symbol: "square.stack"
        title: vm.emptyTitle
        message: vm.emptyMessage
    }
    AlbumGrid {
        id: grid
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24 - columnSpacing
        topMargin: 24
        bottomMargin: 24
        clip: true
        visible: !vm.showsEmptyState
        vm: vm
        ScrollBar.vertical: ScrollBar {
            parent: page
            x: page.width - width
            height: page.height
            policy: ScrollBar.AsNeeded
        }
    }
}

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
    readonly property Component toolbarItems: ToolButton {
        id: sortButton
        objectName: "albumSortButton"

        // Made on the first click: its rows cost the page's switch more than the page itself.
        property Menu menu: null

        text: "Trier"
        ToolTip.text: "Ordre des albums"
        ToolTip.visible: hovered
        onClicked: {
            if (!menu) {
                menu = sortMenu.createObject(sortButton, {
                        "y": sortButton.height
                    });
            }
            menu.open();
        }

        Component {
            id: sortMenu

            Menu {
                objectName: "albumSortMenu"

                SortItem {
                    text: "Par artiste"
                    raw: "artist"
                }
                SortItem {
                    text: "Par titre"
                    raw: "title"
                }
                SortItem {
                    text: "Par année"
                    raw: "year"
                }
                SortItem {
                    text: "Ajouts récents"
                    raw: "recent"
                }
            }
        }
    }

    // A row of "Trier": checked while the stored order is its own, so a stored value naming no
    // order checks none.
    component SortItem: MenuItem {
        required property string raw

        objectName: "albumSort_" + raw
        checkable: true
        checked: vm.sortRaw === raw
        onTriggered: {
            vm.sortRaw = raw;
            checked = Qt.binding(() => vm.sortRaw === raw);
        }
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

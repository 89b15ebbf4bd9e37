import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The library's navigation: home, the library's sections, the downloads, the playlists and, for an
// administrator, the administration; the sync footer below. Playlist rows take dropped track ids and
// have a menu.
Pane {
    id: sidebar
    objectName: "sidebar"
    padding: 0

    readonly property alias vm: vm
    // Two stops of the window's Tab order, which says where each comes.
    readonly property alias list: list
    readonly property alias syncButton: footer.button

    // Where the keys go when the window shows: the arrows move through the sections at once.
    function takeFocus() {
        list.forceActiveFocus();
    }

    SidebarVM {
        id: vm
        context: AppContext
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: list
            objectName: "sidebarList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            // Tab reaches the list; the arrows move the selection, which opens its section, and
            // reach the button, which Return or Space presses.
            activeFocusOnTab: true
            // No current row: the list keeps the keys itself, where a current row, a button, would
            // take Space and Return.
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            model: vm.rows
            topMargin: 6
            bottomMargin: 6

            section.property: "section"
            section.delegate: Label {
                required property string section

                width: ListView.view.width
                height: section === "" ? 0 : implicitHeight
                visible: section !== ""
                text: section
                textFormat: Text.PlainText
                leftPadding: 14
                topPadding: 12
                bottomPadding: 4
                font.pixelSize: Typography.caption
                font.bold: true
                color: AppPalette.secondary
            }

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string kind
                required property string title
                required property string symbol
                required property string badge
                required property bool selected
                required property string keepOfflineTitle
                required property string playlistID
                readonly property bool isPlaylist: kind === "playlist"

                objectName: isPlaylist ? "playlistRow" : kind === "newPlaylist" ? "newPlaylistButton" : "sidebarRow"
                width: ListView.view.width
                leftPadding: 14
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                highlighted: selected
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    x: 6
                    width: parent.width - 12
                    radius: 5
                    color: row.highlighted ? AppPalette.selection : row.hovered ? AppPalette.quaternary : "transparent"
                }
                Accessible.name: title

                // A click gives the list the focus too: no ring until the keyboard is used.
                FocusFrame {
                    x: 6
                    width: parent.width - 12
                    height: parent.height
                    shown: row.index === vm.keyboardRow && list.activeFocus && KeyboardUse.active
                }

                contentItem: RowLayout {
                    spacing: 8

                    SymbolImage {
                        name: row.symbol
                        color: row.kind === "newPlaylist" ? AppPalette.secondary : AppPalette.accent
                    }
                    Label {
                        objectName: "rowTitle"
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: Typography.body
                        color: row.kind === "newPlaylist" ? AppPalette.secondary : AppPalette.text
                    }
                    Rectangle {
                        objectName: "rowBadge"
                        visible: row.badge !== ""
                        implicitWidth: Math.max(implicitHeight, badgeText.implicitWidth + 10)
                        implicitHeight: badgeText.implicitHeight + 2
                        radius: implicitHeight / 2
                        color: AppPalette.quaternary

                        Label {
                            id: badgeText
                            anchors.centerIn: parent
                            text: row.badge
                            font.pixelSize: Typography.caption
                            color: AppPalette.text
                        }
                    }
                }

                // The left button only: the row, a button, is clicked by the right one too, which
                // opens a playlist's menu and must leave the selection as it is.
                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: row.activate()
                }
                Accessible.onPressAction: activate()

                function activate() {
                    list.forceActiveFocus();
                    if (kind === "newPlaylist")
                        vm.startCreating();
                    else
                        vm.select(index);
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: row.isPlaylist
                    onTapped: playlistMenu.openFor(row.playlistID, row.keepOfflineTitle, null)
                }
                DropArea {
                    objectName: "playlistDropArea"
                    anchors.fill: parent
                    enabled: row.isPlaylist
                    onEntered: drag => drag.accepted = drag.hasText
                    onDropped: drop => {
                        vm.drop(row.playlistID, drop.text);
                        drop.accept(Qt.CopyAction);
                    }
                }
            }

            Keys.onUpPressed: vm.step(-1)
            Keys.onDownPressed: vm.step(1)
            Keys.onPressed: event => {
                const pressing = [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space].includes(event.key) && event.modifiers === Qt.NoModifier;
                if (pressing && vm.activateKeyboardRow()) {
                    event.accepted = true;
                    return;
                }
                const placed = list.itemAtIndex(vm.keyboardRow);
                if (KeyboardUse.opensMenu(event.key, event.modifiers) && placed && placed.isPlaylist) {
                    playlistMenu.openFor(placed.playlistID, placed.keepOfflineTitle, placed);
                    event.accepted = true;
                }
            }
            // The rows the arrows reach stay in view.
            Connections {
                target: vm
                function onKeyboardRowChanged() {
                    if (list.activeFocus && vm.keyboardRow >= 0)
                        list.positionViewAtIndex(vm.keyboardRow, ListView.Contain);
                }
            }
        }

        SyncFooter {
            id: footer
            Layout.fillWidth: true
        }
    }

    Menu {
        id: playlistMenu
        objectName: "playlistMenu"

        property string playlistID
        property string keepOfflineTitle

        // At the pointer, or below the start of `row` when the keyboard asks.
        function openFor(playlistID, keepOfflineTitle, row) {
            playlistMenu.playlistID = playlistID;
            playlistMenu.keepOfflineTitle = keepOfflineTitle;
            if (row) {
                // Not popup(row, …): the menu would take the row, which a new list of playlists
                // destroys, as its parent for good.
                const at = row.mapToItem(parent, 14, row.height);
                popup(at.x, at.y);
            } else {
                popup();
            }
        }

        MenuItem {
            objectName: "menuPlay"
            text: "Lire"
            onTriggered: vm.play(playlistMenu.playlistID)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuKeepOffline"
            text: playlistMenu.keepOfflineTitle
            onTriggered: vm.toggleKeepOffline(playlistMenu.playlistID)
        }
        MenuItem {
            objectName: "menuRename"
            text: "Renommer…"
            onTriggered: vm.startRenaming(playlistMenu.playlistID)
        }
        MenuItem {
            id: deleteItem
            objectName: "menuDelete"
            text: "Supprimer…"
            onTriggered: vm.startDeleting(playlistMenu.playlistID)
            contentItem: Label {
                text: deleteItem.text
                color: AppPalette.destructive
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    PlaylistNameAlert {
        objectName: "newPlaylistDialog"
        title: "Nouvelle liste de lecture"
        actionTitle: "Créer"
        shown: vm.creating
        name: vm.newName
        onNameEdited: edited => vm.newName = edited
        onConfirmed: vm.create()
        onClosed: vm.endCreating()
    }
    PlaylistNameAlert {
        objectName: "renameDialog"
        title: "Renommer la liste"
        actionTitle: "Renommer"
        shown: vm.renaming
        name: vm.newName
        onNameEdited: edited => vm.newName = edited
        onConfirmed: vm.rename()
        onClosed: vm.endRenaming()
    }
    ConfirmationDialog {
        id: deletion
        objectName: "deleteDialog"
        title: vm.deletionTitle
        message: "Les titres restent dans votre bibliothèque et sur cet ordinateur."
        actionTitle: "Supprimer la liste"
        onConfirmed: vm.confirmDeletion()
        onClosed: vm.endDeleting()

        readonly property bool shown: vm.deleting
        onShownChanged: shown ? open() : close()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The page of one playlist: the header with its actions, then its entries in order. A row is
// reordered by dragging it onto another row of the list; a click selects it (Shift and Ctrl extend
// the selection) and Delete or Backspace removes the selected rows. Track ids dropped from
// elsewhere are appended; dropped files go on to the main window. Blank until the first load;
// "Liste introuvable" when the store does not know the playlist.
Item {
    id: page
    objectName: "playlistPage"

    property string playlistID
    readonly property string title: vm.name
    readonly property alias vm: vm
    readonly property real contentWidth: Math.min(width, 900) - 40
    // The mime type of a row dragged inside this page: the page's playlist id and the row's index.
    readonly property string rowMimeType: "application/x-lyrelle-playlist-row"

    // While a row's drag runs, the platform's drag loop still uses that row: a row dropped then
    // moves once the drag has ended, never from inside the drop, which would remake the rows.
    property bool rowDragRunning: false
    property var pendingMove: null

    function moveRow(from, to) {
        if (rowDragRunning)
            pendingMove = {from, to};
        else
            vm.move(from, to);
    }
    function rowDragEnded() {
        rowDragRunning = false;
        const move = pendingMove;
        pendingMove = null;
        // Later still: the row's drag object is ending its own signal.
        if (move)
            Qt.callLater(() => vm.move(move.from, move.to));
    }

    PlaylistPageVM {
        id: vm
        objectName: "playlistPageVM"
        context: AppContext
        playlistID: page.playlistID
    }

    // Under the rows: text dropped anywhere on the list that is not a row of this page.
    DropArea {
        objectName: "playlistDropArea"
        anchors.fill: parent
        enabled: vm.hasPlaylist
        onEntered: drag => drag.accepted = drag.hasText && !drag.hasUrls && !drag.formats.includes(page.rowMimeType)
        onDropped: drop => {
            vm.drop(drop.text);
            drop.accept(Qt.CopyAction);
        }
    }

    ListView {
        id: list
        objectName: "playlistTracks"
        anchors.fill: parent
        visible: vm.hasPlaylist
        model: vm.list.rows
        focus: true
        reuseItems: true
        currentIndex: -1
        // Tab reaches the rows, the arrows move through them and Return plays the row.
        activeFocusOnTab: true
        Keys.onReturnPressed: vm.list.activate(currentIndex)
        Keys.onEnterPressed: vm.list.activate(currentIndex)

        KeyboardPlace {
            id: place
            view: list
        }
        ScrollBar.vertical: ScrollBar {}

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
                vm.removeSelected();
                event.accepted = true;
            } else {
                place.openMenu(event);
            }
        }

        header: Column {
            width: list.width
            topPadding: 20
            bottomPadding: 14

            RowLayout {
                x: 20
                width: page.contentWidth
                spacing: 20

                Item {
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredWidth: 180
                    Layout.preferredHeight: 180

                    Shadow {
                        cornerRadius: 10
                        blur: 14
                        offset: 7
                        strength: 0.22
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: AppPalette.window
                    }
                    MosaicArtwork {
                        objectName: "playlistMosaic"
                        anchors.fill: parent
                        artworkIDs: vm.artworkIDs
                        size: 180
                        cornerRadius: 10
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignBottom
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        text: "LISTE DE LECTURE"
                        font.pixelSize: Typography.caption
                        font.weight: Font.DemiBold
                        color: AppPalette.secondary
                    }
                    Text {
                        objectName: "playlistName"
                        Layout.fillWidth: true
                        text: vm.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 30
                        font.bold: true
                        color: AppPalette.text
                    }
                    Text {
                        objectName: "playlistInfo"
                        Layout.fillWidth: true
                        text: vm.infoLine
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.callout
                        color: AppPalette.secondary
                    }
                    RowLayout {
                        Layout.topMargin: 6
                        spacing: 10

                        ProminentButton {
                            objectName: "playlistPlay"
                            Layout.minimumWidth: 70
                            enabled: vm.hasEntries
                            text: "Lire"
                            icon.source: "image://symbol/play.fill"
                            onClicked: vm.play()
                        }
                        Button {
                            objectName: "playlistShuffle"
                            enabled: vm.hasEntries
                            text: "Aléatoire"
                            icon.source: "image://symbol/shuffle"
                            onClicked: vm.shuffle()
                        }
                        Button {
                            objectName: "playlistOffline"
                            enabled: vm.offlineEnabled
                            text: vm.offlineText
                            icon.source: "image://symbol/" + vm.offlineSymbol
                            ToolTip.text: vm.offlineHelp
                            ToolTip.visible: hovered && vm.offlineHelp !== ""
                            onClicked: vm.offlineClicked()
                        }
                        ToolButton {
                            objectName: "playlistMenuButton"
                            Layout.preferredWidth: 30
                            icon.source: "image://symbol/ellipsis"
                            Accessible.name: "Plus"
                            onClicked: playlistMenu.popup()

                            Menu {
                                id: playlistMenu

                                MenuItem {
                                    objectName: "playlistRename"
                                    text: "Renommer…"
                                    onTriggered: renameAlert.begin()
                                }
                                MenuItem {
                                    id: deleteItem
                                    objectName: "playlistDelete"
                                    text: "Supprimer…"
                                    contentItem: Label {
                                        text: deleteItem.text
                                        color: AppPalette.destructive
                                    }
                                    onTriggered: deletion.open()
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "playlistEmptyText"
                visible: vm.loaded && !vm.hasEntries
                width: list.width
                topPadding: 30
                bottomPadding: 30
                leftPadding: 20
                rightPadding: 20
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Cette liste est vide. Glissez-y des titres, ou utilisez « Ajouter à une liste » depuis un titre ou un album."
                color: AppPalette.secondary
            }
        }

        delegate: Item {
            id: entry

            required property int index
            readonly property bool selected: vm.selectedRows.includes(index)

            function openMenu(atItem) {
                row.openMenu(atItem);
            }

            width: list.width
            height: row.height

            Rectangle {
                objectName: "selectionBackground"
                x: 12
                width: page.contentWidth + 16
                height: parent.height
                radius: 6
                visible: entry.selected
                color: AppPalette.accent
                opacity: 0.18
            }
            Rectangle {
                objectName: "dropMarker"
                x: 12
                width: page.contentWidth + 16
                height: 2
                y: reorder.containsDrag && reorder.from < entry.index ? parent.height - 1 : -1
                visible: reorder.containsDrag
                color: AppPalette.accent
            }

            TrackRow {
                id: row
                x: 12
                width: page.contentWidth + 16
                vm: page.vm.list
                index: entry.index
                // A click gives the list the focus too: no ring until the keyboard is used.
                keyboardFocus: entry.activeFocus && KeyboardUse.active
                showArtwork: true
                showAlbum: true
                showArtist: true
                Drag.mimeData: ({
                        "text/plain": trackId,
                        [page.rowMimeType]: page.playlistID + "\n" + entry.index
                    })
                Drag.onDragStarted: page.rowDragRunning = true
                Drag.onDragFinished: page.rowDragEnded()

                TapHandler {
                    acceptedModifiers: Qt.NoModifier
                    onTapped: {
                        vm.select(entry.index, Qt.NoModifier);
                        list.currentIndex = entry.index;
                        list.forceActiveFocus();
                    }
                }
                TapHandler {
                    acceptedModifiers: Qt.ShiftModifier
                    onTapped: {
                        vm.select(entry.index, Qt.ShiftModifier);
                        list.currentIndex = entry.index;
                        list.forceActiveFocus();
                    }
                }
                TapHandler {
                    acceptedModifiers: Qt.ControlModifier
                    onTapped: {
                        vm.select(entry.index, Qt.ControlModifier);
                        list.currentIndex = entry.index;
                        list.forceActiveFocus();
                    }
                }
            }

            // A row of this page dropped here moves to this row's place.
            DropArea {
                id: reorder
                objectName: "rowDropArea"
                anchors.fill: parent
                keys: [page.rowMimeType]

                property int from: -1

                function source(drag) {
                    const parts = drag.getDataAsString(page.rowMimeType).split("\n");
                    return parts.length === 2 && parts[0] === page.playlistID ? parseInt(parts[1]) : -1;
                }
                onEntered: drag => {
                    from = source(drag);
                    drag.accepted = from >= 0;
                }
                onExited: from = -1
                onDropped: drop => {
                    const moved = source(drop);
                    from = -1;
                    if (moved >= 0) {
                        page.moveRow(moved, entry.index);
                        drop.accept(Qt.MoveAction);
                    }
                }
            }
        }
    }

    EmptyState {
        objectName: "playlistNotFound"
        anchors.fill: parent
        visible: vm.notFound
        symbol: "music.note.list"
        title: "Liste introuvable"
        message: "Elle a peut-être été supprimée sur un autre appareil."
    }

    PlaylistNameAlert {
        id: renameAlert
        objectName: "renameDialog"
        title: "Renommer la liste"
        actionTitle: "Renommer"
        shown: renaming
        name: editedName
        onNameEdited: edited => editedName = edited
        onConfirmed: vm.rename(editedName)
        onClosed: renaming = false

        property bool renaming: false
        property string editedName

        function begin() {
            editedName = vm.name;
            renaming = true;
        }
    }

    ConfirmationDialog {
        id: deletion
        objectName: "deleteDialog"
        title: "Supprimer cette liste ?"
        message: "Les titres restent dans votre bibliothèque et sur cet ordinateur."
        actionTitle: "Supprimer la liste"
        onConfirmed: vm.deletePlaylist()
    }
}

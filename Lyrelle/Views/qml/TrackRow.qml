import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// One track as one line of a list, a delegate of a `TrackListVM`'s rows: the state cell, the
// artwork, title and artist, the album, the heart, the quality badge, the download indicator and
// the duration. Double click plays (offline, only a track on this computer), right click opens the
// track's menu, and the row drags out the track's id as plain text.
Item {
    id: row
    objectName: "trackRow"

    required property int index

    property TrackListVM vm
    property bool showArtwork: false
    property bool showAlbum: false
    property bool showArtist: false
    readonly property bool hovering: hover.hovered

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    opacity: face.rowOpacity

    Accessible.role: Accessible.Button
    Accessible.name: face.accessibleName
    Accessible.onPressAction: vm.playRow(index)

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({"text/plain": face.trackId})
    Drag.active: dragging.active

    // The texts, symbols and badge, drawn in one item.
    TrackRowItem {
        id: face
        objectName: "rowFace"
        anchors.fill: parent
        vm: row.vm
        index: row.index
        hovering: row.hovering
        showArtwork: row.showArtwork
        showAlbum: row.showAlbum
        showArtist: row.showArtist

        ArtworkItem {
            objectName: "rowArtwork"
            visible: row.showArtwork
            x: face.artworkX
            anchors.verticalCenter: parent.verticalCenter
            artworkID: row.showArtwork ? face.artworkID : ""
            externalKey: row.showArtwork ? face.externalKey : ""
            size: 34
            cornerRadius: 4
            symbol: "music.note"
        }
        DownloadIndicator {
            x: face.indicatorX
            anchors.verticalCenter: parent.verticalCenter
            trackID: face.trackId
            downloadState: face.downloadState
            removedRemotely: face.removedRemotely
        }
    }

    HoverHandler {
        id: hover
    }
    DragHandler {
        id: dragging
        target: null
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                row.vm.activate(row.index);
        }
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.openMenu();
        }
    }

    function openMenu() {
        menuLoader.active = true;
        menuLoader.item.openWith(vm.menuFor(index));
    }

    // Made on the first right click only: most rows never open their menu.
    Loader {
        id: menuLoader
        active: false
        sourceComponent: TrackMenu {
            onChosen: (entry, child) => row.vm.trigger(entry, child)
        }
    }
}

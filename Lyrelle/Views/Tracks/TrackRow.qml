import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// One track as one line of a list, a delegate of a `TrackListVM`'s rows (set `vm`): the state cell,
// the artwork, title and artist, the album, the heart, the quality badge, the download indicator
// and the duration. Double click plays (offline, only a track on this computer), right click opens
// the track's menu (`openMenu(true)`: below the row's start, for the keyboard), and the row drags out the track's id as plain text; a ring shows while the
// keyboard is on it (`keyboardFocus`). The texts, symbols and badge
// are drawn by the row itself; a list makes hundreds of rows at once.
TrackRowItem {
    id: row
    objectName: "trackRow"

    required index

    hovering: hover.hovered
    opacity: rowOpacity

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: vm.playRow(index)

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({"text/plain": trackId})

    ArtworkItem {
        objectName: "rowArtwork"
        visible: row.showArtwork
        x: row.artworkX
        y: (row.height - height) / 2
        artworkID: row.showArtwork ? row.artworkID : ""
        externalKey: row.showArtwork ? row.externalKey : ""
        size: 34
        cornerRadius: 4
        symbol: "music.note"
    }
    // Most tracks of a library are not downloaded: their rows make no indicator.
    Loader {
        active: row.indicatorShown
        x: row.indicatorX
        y: (row.height - height) / 2
        sourceComponent: DownloadIndicator {
            trackID: row.trackId
            downloadState: row.downloadState
            removedRemotely: row.removedRemotely
        }
    }

    HoverHandler {
        id: hover
    }
    // Started, not bound: the platform's drag runs its own event loop and takes the pointer from
    // the handler meanwhile, so a binding would be written again from inside its own write. The
    // drag clears `Drag.active` when it ends.
    DragHandler {
        target: null
        onActiveChanged: {
            if (active)
                row.Drag.active = true;
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onDoubleTapped: (point, button) => {
            if (button === Qt.LeftButton)
                row.vm.activate(row.index);
        }
        onTapped: (point, button) => {
            if (button === Qt.RightButton)
                row.openMenu(false);
        }
    }

    // Made on the first right click only: most rows never open their menu.
    property TrackMenu menu: null

    function openMenu(atRow) {
        if (!menu) {
            menu = Qt.createComponent("TrackMenu.qml").createObject(row);
            menu.chosen.connect((entry, child) => row.vm.trigger(entry, child));
        }
        menu.openWith(vm.menuFor(index), atRow ? row : null, Qt.point(40, height));
    }
}

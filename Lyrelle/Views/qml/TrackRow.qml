import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// One track as one line of a list, a delegate of a `TrackListVM`'s rows: the state cell, the
// artwork, title and artist, the album, the heart, the quality badge, the download indicator and
// the duration. Double click plays (offline, only a track on this computer), right click opens the
// track's menu, and the row drags out the track's id as plain text.
Item {
    id: row
    objectName: "trackRow"

    required property int index
    required property string trackId
    required property string title
    required property string artistName
    required property string albumTitle
    required property string artworkId
    required property string externalKey
    required property string durationText
    required property bool favorite
    required property string badgeLabel
    required property int badgeTint
    required property string downloadState
    required property bool removedRemotely
    required property int number
    required property bool isCurrent
    required property bool playable
    required property real rowOpacity
    required property string accessibleName

    property TrackListVM vm
    property bool showArtwork: false
    property bool showAlbum: false
    property bool showArtist: false
    readonly property bool hovering: hover.hovered
    readonly property var cell: vm.stateCell(isCurrent, vm.playing, hovering, playable, number)
    readonly property var dragData: ({"text/plain": trackId})

    implicitWidth: layout.implicitWidth + 16
    implicitHeight: layout.implicitHeight + 8
    opacity: rowOpacity

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: vm.playRow(index)

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: dragData
    Drag.active: dragging.active

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 6
        color: row.hovering ? Qt.rgba(AppPalette.text.r, AppPalette.text.g, AppPalette.text.b, 0.06) : "transparent"
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10

        Item {
            objectName: "stateCell"
            Layout.preferredWidth: 24
            Layout.fillHeight: true
            implicitHeight: stateNumber.implicitHeight

            SymbolImage {
                objectName: "stateSymbol"
                anchors.centerIn: parent
                size: 11
                visible: name !== ""
                name: row.cell.symbol
                color: row.cell.accent ? AppPalette.accent : AppPalette.text
            }
            Text {
                id: stateNumber
                objectName: "stateNumber"
                anchors.centerIn: parent
                visible: text !== ""
                text: row.cell.text
                font.pixelSize: Typography.callout
                color: AppPalette.secondary
                Accessible.ignored: true
            }
        }
        ArtworkItem {
            objectName: "rowArtwork"
            visible: row.showArtwork
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            artworkID: row.showArtwork ? row.artworkId : ""
            externalKey: row.showArtwork ? row.externalKey : ""
            size: 34
            cornerRadius: 4
            symbol: "music.note"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Typography.body
                color: row.isCurrent ? AppPalette.accent : AppPalette.text
                Accessible.ignored: true
            }
            Text {
                objectName: "rowArtist"
                Layout.fillWidth: true
                visible: row.showArtist && row.artistName !== ""
                text: row.artistName
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
                Accessible.ignored: true
            }
        }
        Item {
            Layout.minimumWidth: 8
        }
        Text {
            objectName: "rowAlbum"
            visible: row.showAlbum
            Layout.maximumWidth: 220
            text: row.albumTitle
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: Typography.callout
            color: AppPalette.secondary
            Accessible.ignored: true
        }
        SymbolImage {
            objectName: "rowFavorite"
            visible: row.favorite
            size: 10
            name: "heart.fill"
            color: "#ff2d55"
        }
        QualityBadge {
            label: row.badgeLabel
            tint: row.badgeTint
        }
        DownloadIndicator {
            trackID: row.trackId
            downloadState: row.downloadState
            removedRemotely: row.removedRemotely
        }
        Text {
            objectName: "rowDuration"
            Layout.preferredWidth: 44
            horizontalAlignment: Text.AlignRight
            text: row.durationText
            font.pixelSize: Typography.callout
            color: AppPalette.secondary
            Accessible.ignored: true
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

import QtQuick
import Lyrelle.Views

// A playlist's square from its albums' artwork: the first four in two rows of two when there are at
// least four, else the first alone (the placeholder when there is none). Only the square's outer
// corners round.
Item {
    id: mosaic

    property var artworkIDs: []
    property real size: 0
    property real cornerRadius: 0

    implicitWidth: size
    implicitHeight: size

    readonly property bool tiled: artworkIDs.length >= 4

    Grid {
        anchors.centerIn: parent
        columns: 2
        visible: mosaic.tiled

        Repeater {
            model: mosaic.tiled ? 4 : 0

            ArtworkItem {
                objectName: "mosaicTile"
                required property int index
                artworkID: mosaic.artworkIDs[index]
                size: mosaic.size * 0.5
                cornerRadius: mosaic.cornerRadius
                roundedCorners: [ArtworkItem.TopLeft, ArtworkItem.TopRight, ArtworkItem.BottomLeft,
                    ArtworkItem.BottomRight][index]
                symbol: "music.note"
            }
        }
    }

    Loader {
        anchors.centerIn: parent
        active: !mosaic.tiled
        sourceComponent: ArtworkItem {
            objectName: "mosaicTile"
            artworkID: mosaic.artworkIDs.length > 0 ? mosaic.artworkIDs[0] : ""
            size: mosaic.size
            cornerRadius: mosaic.cornerRadius
            symbol: "music.note.list"
        }
    }
}

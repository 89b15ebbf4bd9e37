import QtQuick
import Lyrelle.Views

// An artist's round picture with its shadow: black at `shadowOpacity`, blurred by `shadowBlur`,
// `shadowOffset` below.
Item {
    id: portrait

    property string artworkId
    property real size: 130
    property real shadowOpacity: 0.15
    property real shadowOffset: 3
    property int shadowBlur: 6

    width: size
    height: size

    Shadow {
        cornerRadius: portrait.size / 2
        blur: portrait.shadowBlur
        offset: portrait.shadowOffset
        strength: portrait.shadowOpacity
    }
    // The placeholder is translucent: the shadow must not show through it.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.window
    }
    ArtworkItem {
        objectName: "artistArtwork"
        anchors.fill: parent
        artworkID: portrait.artworkId
        size: portrait.size
        cornerRadius: portrait.size / 2
        symbol: "music.mic"
    }
}

import QtQuick
import QtQuick.Controls
import Lyrelle.Views

Pane {
    id: player
    objectName: "miniPlayerView"

    readonly property real volume: AppContext.settings.volume

    Label {
        text: "Mini-lecteur · volume " + Math.round(player.volume * 100) + " %"
        color: AppPalette.secondary
    }
}

import QtQuick
import QtQuick.Controls
import Lyrelle.Views

Pane {
    id: player
    objectName: "playerBar"

    readonly property real volume: AppContext.settings.volume

    Label {
        text: "Lecteur · volume " + Math.round(player.volume * 100) + " %"
        color: AppPalette.secondary
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// Shuffle, previous, play or pause, next and repeat, each acting on the player at once. The whole
// row is disabled while no track is current.
RowLayout {
    id: row
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    // The now-playing panel's form; the player bar and the mini player use the small one.
    property bool large: false

    readonly property var player: AppContext.app.playback
    readonly property var shown: PlayerControlRules.transport(player.isPlaying, player.isBuffering,
                                                              player.shuffle, player.repeatMode)

    spacing: large ? 26 : 16
    enabled: player.hasTrack

    component TransportButton: ToolButton {
        id: button

        property string symbol
        property int symbolSize
        property color tint: AppPalette.text
        property string help

        flat: true
        padding: 2
        ToolTip.text: help
        ToolTip.visible: hovered
        Accessible.name: help
        contentItem: Item {
            implicitWidth: button.symbolSize
            implicitHeight: button.symbolSize

            SymbolImage {
                anchors.centerIn: parent
                name: button.symbol
                size: button.symbolSize
                color: button.tint
                opacity: button.enabled ? 1 : 0.35
            }
        }
    }

    TransportButton {
        objectName: "shuffleButton"
        symbol: "shuffle"
        symbolSize: row.large ? 16 : 12
        tint: row.shown.shuffleAccent ? (row.dark ? DarkPalette.accent : AppPalette.accent) : (row.dark ? DarkPalette.secondary : AppPalette.secondary)
        help: "Lecture aléatoire"
        Accessible.description: row.shown.shuffleValue
        onClicked: row.player.toggleShuffle()
    }
    TransportButton {
        objectName: "previousButton"
        symbol: "backward.fill"
        tint: row.dark ? DarkPalette.text : AppPalette.text
        symbolSize: row.large ? 22 : 15
        help: "Précédent"
        Accessible.name: "Piste précédente"
        onClicked: row.player.previous()
    }
    ToolButton {
        id: play

        objectName: "playButton"
        flat: true
        padding: 0
        ToolTip.text: row.shown.playLabel
        ToolTip.visible: hovered
        Accessible.name: row.shown.playLabel
        onClicked: row.player.togglePlay()
        contentItem: Item {
            implicitWidth: row.large ? 48 : 30
            implicitHeight: implicitWidth

            BusyIndicator {
                objectName: "playSpinner"
                anchors.centerIn: parent
                width: row.large ? 28 : 18
                height: width
                padding: 0
                visible: row.shown.showsSpinner
                running: visible
            }
            SymbolImage {
                objectName: "playSymbol"
                anchors.centerIn: parent
                visible: !row.shown.showsSpinner
                name: row.shown.playSymbol
                color: row.dark ? DarkPalette.text : AppPalette.text
                size: row.large ? 34 : 22
                opacity: play.enabled ? 1 : 0.35
            }
        }
    }
    TransportButton {
        objectName: "nextButton"
        symbol: "forward.fill"
        tint: row.dark ? DarkPalette.text : AppPalette.text
        symbolSize: row.large ? 22 : 15
        help: "Suivant"
        Accessible.name: "Piste suivante"
        onClicked: row.player.next()
    }
    TransportButton {
        objectName: "repeatButton"
        symbol: row.shown.repeatSymbol
        symbolSize: row.large ? 16 : 12
        tint: row.shown.repeatAccent ? (row.dark ? DarkPalette.accent : AppPalette.accent) : (row.dark ? DarkPalette.secondary : AppPalette.secondary)
        help: "Répétition"
        Accessible.description: row.shown.repeatValue
        onClicked: row.player.cycleRepeat()
    }
}

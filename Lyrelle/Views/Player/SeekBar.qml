import QtQuick
import Lyrelle.Views

// How far the current track has played and, for a stream, how much of it has arrived. A click or a
// drag designates a position; the player seeks there once, when the button is released. The whole
// 14-pixel band takes the pointer, whatever the drawn bar's height.
Item {
    id: bar
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    // The drawn bar's thickness.
    property real barHeight: 4

    readonly property var player: AppContext.app.playback
    // The position a running drag designates, in seconds; NaN while no drag runs.
    property real dragValue: NaN
    readonly property bool dragging: !isNaN(dragValue)
    // Also where the keyboard is: Tab reaches the bar, and the arrows move the position.
    readonly property bool highlighted: enabled && (hover.hovered || dragging || activeFocus)
    readonly property real shownPosition: dragging ? dragValue : player.position
    readonly property real playedWidth: PlayerControlRules.playedWidth(shownPosition, player.duration, width)
    readonly property string accessibleValue: PlayerControlRules.seekValue(shownPosition, player.duration)

    implicitWidth: 200
    implicitHeight: 14
    enabled: player.hasTrack
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: "Position de lecture"
    Accessible.description: accessibleValue
    Accessible.onIncreaseAction: player.skip(PlayerControlRules.seekStep)
    Accessible.onDecreaseAction: player.skip(-PlayerControlRules.seekStep)
    Keys.onRightPressed: player.skip(PlayerControlRules.seekStep)
    Keys.onLeftPressed: player.skip(-PlayerControlRules.seekStep)

    HoverHandler {
        id: hover
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: bar.barHeight

        Rectangle {
            objectName: "seekTrack"
            width: parent.width
            height: parent.height
            radius: height / 2
            color: bar.dark ? DarkPalette.text : AppPalette.text
            opacity: 0.12
        }
        Rectangle {
            objectName: "seekBuffered"
            visible: PlayerControlRules.showsBuffered(bar.player.sourceKind, bar.player.bufferedFraction)
            width: bar.player.bufferedFraction * parent.width
            height: parent.height
            radius: height / 2
            color: bar.dark ? DarkPalette.text : AppPalette.text
            opacity: 0.14
        }
        Rectangle {
            objectName: "seekPlayed"
            width: bar.playedWidth
            height: parent.height
            radius: height / 2
            color: bar.highlighted ? (bar.dark ? DarkPalette.accent : AppPalette.accent) : (bar.dark ? DarkPalette.text : AppPalette.text)
            opacity: bar.highlighted ? 1 : 0.55
        }
        Item {
            objectName: "seekKnob"
            visible: bar.highlighted
            x: bar.playedWidth - 5.5
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11

            Rectangle {
                x: -0.75
                y: -0.25
                width: 12.5
                height: 12.5
                radius: width / 2
                color: "black"
                opacity: 0.3
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "white"
            }
        }
    }

    MouseArea {
        objectName: "seekArea"
        anchors.fill: parent
        onPressed: mouse => bar.dragValue = PlayerControlRules.dragValue(mouse.x, bar.width, bar.player.duration)
        onPositionChanged: mouse => bar.dragValue = PlayerControlRules.dragValue(mouse.x, bar.width,
                                                                                  bar.player.duration)
        onReleased: {
            if (bar.dragging) {
                bar.player.seek(bar.dragValue);
            }
            bar.dragValue = NaN;
        }
        onCanceled: bar.dragValue = NaN
    }
}

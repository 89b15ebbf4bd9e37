import QtQuick
import Lyrelle.Views

// A vertical slider: a track, a fill from the bottom and a thumb, drawn in whatever frame it gets.
// Pressing or dragging anywhere on it reports the value under the pointer (snapped by the rule),
// a double click reports 0; it shows `value` and leaves writing it to its user.
Item {
    id: slider

    property real value
    property real from: -12
    property real to: 12
    readonly property real fraction: VerticalSliderRule.fraction(value, from, to)

    signal moved(real value)

    implicitWidth: 22
    implicitHeight: 96

    function report(y) {
        slider.moved(VerticalSliderRule.valueAt(y, height, from, to))
    }

    Rectangle {
        objectName: "track"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 4
        height: parent.height
        radius: 2
        color: AppPalette.quaternary
    }
    Rectangle {
        objectName: "fill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: 4
        height: Math.max(parent.height * slider.fraction, 0)
        radius: 2
        color: AppPalette.accent
        opacity: 0.8
    }
    Rectangle {
        // The thumb's shadow, half a point below it.
        anchors.horizontalCenter: thumb.horizontalCenter
        y: thumb.y + 0.5
        width: 14
        height: 14
        radius: 7
        color: Qt.rgba(0, 0, 0, 0.33)
    }
    Rectangle {
        id: thumb
        objectName: "thumb"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - (parent.height - height) * slider.fraction
        width: 13
        height: 13
        radius: 6.5
        color: "white"
    }
    MouseArea {
        objectName: "dragArea"
        anchors.fill: parent
        // A vertical drag is the slider's, not the scrolling page's.
        preventStealing: true
        onPressed: mouse => slider.report(mouse.y)
        onPositionChanged: mouse => slider.report(mouse.y)
        onDoubleClicked: slider.moved(0)
    }
}

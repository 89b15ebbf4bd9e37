import QtQuick
import Lyrelle.Views

// "Hi-Res" or "Lossless" in a thin rounded frame; nothing without a label.
Rectangle {
    id: badge

    // From the track's badge rule; empty: no badge.
    property string label
    // A `Tint`, from the same rule.
    property int tint
    readonly property color tintColor: AppPalette.tint(tint)

    visible: label !== ""
    implicitWidth: text.implicitWidth + 8
    implicitHeight: text.implicitHeight + 3
    color: "transparent"
    radius: 3
    border.width: 1
    border.color: Qt.rgba(tintColor.r, tintColor.g, tintColor.b, tintColor.a * 0.7)

    Text {
        id: text
        anchors.centerIn: parent
        text: badge.label
        color: badge.tintColor
        font.pixelSize: Typography.badge
        font.bold: true
    }
}

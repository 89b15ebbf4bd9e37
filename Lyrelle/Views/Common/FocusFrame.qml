import QtQuick
import Lyrelle.Views

// Where the keyboard is in a list or a grid: a ring in the accent colour around the item, shown
// while `shown`.
Rectangle {
    objectName: "focusFrame"

    property bool shown

    visible: shown
    color: "transparent"
    radius: 6
    border.width: 2
    border.color: AppPalette.accent
}

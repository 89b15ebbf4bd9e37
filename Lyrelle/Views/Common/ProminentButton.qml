import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The main action of a page or a dialog: the style's highlighted button, with the keyboard's ring
// while Tab has brought the keys to it, which the style does not draw on a highlighted button.
Button {
    id: button

    highlighted: true

    FocusFrame {
        anchors.fill: parent
        anchors.margins: -3
        shown: button.visualFocus
    }
}

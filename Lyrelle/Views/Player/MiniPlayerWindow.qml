import QtQuick
import QtQuick.Window
import Lyrelle.Views

// The mini player: sized by its content, in the top right corner of the screen where the window
// system lets it be placed. It keeps a title bar: without one it could not be moved or closed.
// Ctrl+W and Escape close it too.
Window {
    id: window
    objectName: "miniWindow"
    title: "Mini-lecteur"
    width: content.implicitWidth
    height: content.implicitHeight
    minimumWidth: content.implicitWidth
    maximumWidth: content.implicitWidth
    minimumHeight: content.implicitHeight
    maximumHeight: content.implicitHeight
    x: Screen.desktopAvailableWidth - width - 16
    y: 16

    MiniPlayerView {
        id: content
        anchors.fill: parent

        // A shortcut of an item, not of the window: a control or popup that takes the key keeps it.
        Shortcut {
            sequences: ["Esc", "Ctrl+W"]
            onActivated: window.close()
        }
    }
}

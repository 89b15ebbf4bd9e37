import QtQuick
import QtQuick.Window
import Lyrelle.Views

// The settings window: one fixed size whichever tab shows; Escape and Ctrl+W close it.
Window {
    id: window
    objectName: "settingsWindow"
    title: "Réglages"
    width: 640
    height: 520
    minimumWidth: 640
    maximumWidth: 640
    minimumHeight: 520
    maximumHeight: 520
    color: AppPalette.window

    SettingsView {
        anchors.fill: parent
        onCloseRequested: window.close()
    }
}

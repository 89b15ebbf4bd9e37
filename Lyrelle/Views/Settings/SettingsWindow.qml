import QtQuick
import QtQuick.Window
import Lyrelle.Views

Window {
    objectName: "settingsWindow"
    title: "Réglages"
    width: 640
    height: 480

    SettingsView {
        anchors.fill: parent
    }
}

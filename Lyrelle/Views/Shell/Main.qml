import QtQuick
import QtQuick.Controls
import Lyrelle.Views

ApplicationWindow {
    objectName: "mainWindow"
    title: "Lyrelle"
    minimumWidth: 940
    minimumHeight: 600
    width: 1240
    height: 800
    visible: true
    color: AppPalette.window
    // Qt's own controls (the file dialog's sizes) speak French whatever the system's language.
    locale: Qt.locale("fr_FR")
    menuBar: AppMenuBar {}

    RootView {
        anchors.fill: parent
    }
}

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
    menuBar: AppMenuBar {}

    RootView {
        anchors.fill: parent
    }
}

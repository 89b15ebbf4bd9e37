import QtQuick
import QtQuick.Controls

// What the main window shows while the model starts.
Item {
    objectName: "launchSpinner"

    BusyIndicator {
        anchors.centerIn: parent
        width: 64
        height: 64
        running: true
    }
}

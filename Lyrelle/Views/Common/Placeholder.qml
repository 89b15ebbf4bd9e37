import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Stands for a view that a later piece of work builds: its name, centred.
Pane {
    id: placeholder

    property string label

    Label {
        anchors.centerIn: parent
        text: placeholder.label
        color: AppPalette.secondary
        font.pixelSize: Typography.title3
    }
}

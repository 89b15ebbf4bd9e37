import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The play queue as the player bar's popover shows it: its header, and the empty state while
// nothing is queued.
ColumnLayout {
    id: queue
    objectName: "queueView"

    readonly property var player: AppContext.app.playback

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12

        Label {
            text: "File d’attente"
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "queueClearUpcoming"
            text: "Vider la suite"
            font.pixelSize: Typography.caption
            enabled: queue.player.upcomingCount > 0
            onClicked: queue.player.clearUpcoming()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppPalette.separator
    }
    EmptyState {
        objectName: "queueEmpty"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: queue.player.queueCount === 0
        symbol: "list.bullet"
        title: "File d’attente vide"
        message: "Lancez un album ou une liste : ce qui suit apparaît ici."
    }
    Item {
        Layout.fillHeight: true
        visible: queue.player.queueCount > 0
    }
}

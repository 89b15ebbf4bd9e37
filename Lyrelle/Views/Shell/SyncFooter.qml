import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The strip below the sidebar's list: a status dot, the account's name, the sync status, and the
// button that syncs now (a spinner while a pass runs).
Rectangle {
    id: footer
    objectName: "syncFooter"
    color: AppPalette.barMaterial
    implicitHeight: row.implicitHeight + 16

    // The window says where it comes in the Tab order.
    readonly property alias button: syncButton

    SyncFooterVM {
        id: vm
        context: AppContext
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        Rectangle {
            objectName: "syncDot"
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: AppPalette.tint(vm.dot)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                objectName: "syncAccount"
                Layout.fillWidth: true
                text: vm.accountName
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                font.weight: Font.Medium
            }
            Label {
                objectName: "syncStatus"
                Layout.fillWidth: true
                text: vm.text
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
            }
        }
        Item {
            Layout.minimumWidth: 4
        }
        BusyIndicator {
            objectName: "syncSpinner"
            visible: vm.syncing
            running: vm.syncing
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        ToolButton {
            id: syncButton
            objectName: "syncButton"
            visible: !vm.syncing
            enabled: vm.canSync
            icon.source: "image://symbol/arrow.triangle.2.circlepath"
            icon.width: 11
            icon.height: 11
            icon.color: AppPalette.secondary
            ToolTip.text: "Synchroniser maintenant"
            ToolTip.visible: hovered
            Accessible.name: "Synchroniser maintenant"
            onClicked: vm.sync()
        }
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppPalette.separator
    }
}

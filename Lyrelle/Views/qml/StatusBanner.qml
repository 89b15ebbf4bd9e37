import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// One line above the detail column when something keeps the library from working fully; takes no
// space otherwise.
Rectangle {
    objectName: "statusBanner"
    visible: vm.shown
    color: AppPalette.barMaterial
    implicitHeight: row.implicitHeight + 14

    StatusBannerVM {
        id: vm
        context: AppContext
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        SymbolImage {
            objectName: "bannerSymbol"
            name: vm.symbol
            color: AppPalette.tint(vm.tint)
        }
        Label {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: vm.text
            font.pixelSize: Typography.callout
            color: AppPalette.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item {
            Layout.minimumWidth: 8
        }
        Button {
            objectName: "bannerButton"
            visible: vm.buttonTitle !== ""
            text: vm.buttonTitle
            font.pixelSize: Typography.callout
            onClicked: vm.activate()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppPalette.separator
    }
}

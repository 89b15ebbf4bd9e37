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
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "bannerText"
                Layout.fillWidth: true
                text: vm.text
                textFormat: Text.PlainText
                font.pixelSize: Typography.callout
                color: AppPalette.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            // What the security key needs while the session is reconnected.
            Label {
                objectName: "reconnectionPrompt"
                Layout.fillWidth: true
                visible: text !== ""
                text: vm.passkeyPrompt
                font.pixelSize: Typography.callout
                font.weight: Font.DemiBold
                color: AppPalette.text
                wrapMode: Text.Wrap
            }
            RowLayout {
                objectName: "reconnectionError"
                Layout.fillWidth: true
                visible: vm.errorText !== ""
                spacing: 6

                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.triangle.fill"
                    size: Typography.callout + 2
                    color: AppPalette.orange
                }
                Label {
                    objectName: "reconnectionErrorText"
                    Layout.fillWidth: true
                    text: vm.errorText
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.callout
                    color: AppPalette.orange
                    wrapMode: Text.Wrap
                }
            }
        }
        Item {
            Layout.minimumWidth: 8
        }
        TextField {
            objectName: "reconnectionPin"
            Layout.preferredWidth: 140
            visible: vm.asksPin
            echoMode: TextInput.Password
            placeholderText: "Code PIN"
            font.pixelSize: Typography.callout
            onVisibleChanged: if (visible) forceActiveFocus()
            onAccepted: {
                vm.enterPin(text)
                text = ""
            }
        }
        Repeater {
            model: vm.accounts
            Button {
                required property string modelData
                required property int index
                objectName: "reconnectionAccount" + index
                text: modelData
                font.pixelSize: Typography.callout
                onClicked: vm.chooseAccount(index)
            }
        }
        BusyIndicator {
            objectName: "reconnectionSpinner"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            visible: vm.reconnecting
            running: visible
        }
        Button {
            objectName: "bannerButton"
            visible: vm.buttonTitle !== "" && !vm.reconnecting
            text: vm.buttonTitle
            font.pixelSize: Typography.callout
            onClicked: vm.activate()
        }
        Button {
            objectName: "cancelReconnection"
            visible: vm.reconnecting
            text: "Annuler"
            font.pixelSize: Typography.callout
            onClicked: vm.cancelReconnection()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppPalette.separator
    }
}

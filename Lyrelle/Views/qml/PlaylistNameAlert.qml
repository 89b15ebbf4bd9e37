import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// An alert that asks for a playlist's name: open while `shown`; its action button (or Return)
// confirms, "Annuler" only closes it. The owner keeps the name and hears each edit.
Dialog {
    id: alert

    required property bool shown
    required property string name
    required property string actionTitle
    // Shown above the field when not empty.
    property string message

    signal nameEdited(string name)
    signal confirmed

    function confirm() {
        alert.confirmed();
        alert.close();
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()

    ColumnLayout {
        spacing: 10

        Label {
            objectName: "alertMessage"
            visible: text !== ""
            text: alert.message
        }
        TextField {
            objectName: "nameField"
            Layout.preferredWidth: 280
            placeholderText: "Nom"
            text: alert.name
            onTextEdited: alert.nameEdited(text)
            onAccepted: alert.confirm()
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "nameCancel"
            text: "Annuler"
            onClicked: alert.close()
        }
        Button {
            objectName: "nameConfirm"
            text: alert.actionTitle
            highlighted: true
            onClicked: alert.confirm()
        }
        Item {
            Layout.preferredWidth: 4
        }
    }
}

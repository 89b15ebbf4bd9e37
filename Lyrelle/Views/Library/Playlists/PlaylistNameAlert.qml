import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// An alert that asks for a playlist's name: open while `shown`; its action button (or Return)
// confirms, "Annuler" only closes it, the two in the order of every dialog's buttons. The owner keeps
// the name and hears each edit.
Dialog {
    id: alert

    required property bool shown
    required property string name
    required property string actionTitle
    // Shown above the field when not empty.
    property string message

    signal nameEdited(string name)
    signal confirmed

    modal: true
    anchors.centerIn: Overlay.overlay
    onShownChanged: shown ? open() : close()
    onAccepted: alert.confirmed()
    // Typing goes to the name at once; a name already there is replaced.
    onOpened: {
        nameField.forceActiveFocus();
        nameField.selectAll();
    }
    Component.onCompleted: if (shown) open()

    ColumnLayout {
        spacing: 10

        Label {
            objectName: "alertMessage"
            visible: text !== ""
            text: alert.message
            textFormat: Text.PlainText
        }
        TextField {
            id: nameField
            objectName: "nameField"
            Layout.preferredWidth: 280
            placeholderText: "Nom"
            text: alert.name
            onTextEdited: alert.nameEdited(text)
            onAccepted: alert.accept()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "nameCancel"
            text: "Annuler"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        ProminentButton {
            objectName: "nameConfirm"
            text: alert.actionTitle
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}

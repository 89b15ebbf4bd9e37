import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Asks before a destructive action: "Annuler" and the action in the order the desktop gives a
// dialog's rejecting and accepting buttons, the same in every such dialog. Either button closes it;
// only the action's emits `confirmed`.
Dialog {
    id: dialog

    property string message
    required property string actionTitle

    signal confirmed

    modal: true
    anchors.centerIn: Overlay.overlay
    onAccepted: dialog.confirmed()

    Label {
        objectName: "confirmationMessage"
        width: Math.min(implicitWidth, 420)
        wrapMode: Text.Wrap
        text: dialog.message
        textFormat: Text.PlainText
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmationCancel"
            text: "Annuler"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: action
            objectName: "confirmationAction"
            text: dialog.actionTitle
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            contentItem: Label {
                text: action.text
                color: AppPalette.destructive
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// An alert with the sidebar's name field: open while `shown`; its action button (or Return) confirms,
// "Annuler" only closes it.
Dialog {
    id: alert

    required property SidebarVM vm
    required property string actionTitle
    required property bool shown

    signal confirmed

    function confirm() {
        alert.confirmed();
        alert.close();
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    onShownChanged: shown ? open() : close()

    TextField {
        objectName: "nameField"
        implicitWidth: 280
        placeholderText: "Nom"
        text: alert.vm.newName
        onTextEdited: alert.vm.newName = text
        onAccepted: alert.confirm()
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

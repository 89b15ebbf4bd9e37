import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// Names a new playlist for the tracks of the shared request; shown while a request is pending.
Dialog {
    id: alert
    objectName: "newPlaylistAlert"

    required property MainVM vm

    title: "Nouvelle liste de lecture"
    modal: true
    anchors.centerIn: Overlay.overlay
    onClosed: vm.closeAlert()
    Component.onCompleted: if (vm.alertShown) open()

    Connections {
        target: alert.vm
        function onAlertShownChanged() {
            if (alert.vm.alertShown)
                alert.open();
            else
                alert.close();
        }
    }

    ColumnLayout {
        spacing: 10

        Label {
            objectName: "alertMessage"
            text: alert.vm.alertMessage
        }
        TextField {
            objectName: "alertName"
            Layout.preferredWidth: 280
            placeholderText: "Nom"
            text: alert.vm.newPlaylistName
            onTextEdited: alert.vm.newPlaylistName = text
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "alertCancel"
            text: "Annuler"
            onClicked: alert.close()
        }
        Button {
            objectName: "alertCreate"
            text: "Créer"
            highlighted: true
            onClicked: {
                alert.vm.create();
                alert.close();
            }
        }
        Item {
            Layout.preferredWidth: 4
        }
    }
}

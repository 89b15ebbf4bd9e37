import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Lyrelle.Views

// The editor of one album, in the albums pane's sheet: its cover, its four tags, and the save and
// the deletion that change it on the server. `dismissed` asks the sheet to close: on "Annuler" or
// Escape at any time, and once a save or a deletion has synced.
ColumnLayout {
    id: editor
    objectName: "albumEditor"

    required property AdminAlbumsVM pane

    signal dismissed

    spacing: 14

    AlbumEditorVM {
        id: vm
        objectName: "albumEditorVM"
        context: AppContext
        pane: editor.pane
        onDismissed: editor.dismissed()
    }

    FileDialog {
        id: coverDialog
        objectName: "coverDialog"
        title: "Changer la pochette"
        fileMode: FileDialog.OpenFile
        nameFilters: vm.nameFilters
        onAccepted: vm.newCover = selectedFile
    }

    // Not while the deletion is being confirmed: Return there is the confirmation's.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: vm.canSave && !confirmDelete.visible
        onActivated: vm.save()
    }

    Label {
        text: "Modifier l’album"
        font.pixelSize: Typography.title3
        font.weight: Font.DemiBold
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 130
                implicitHeight: 130

                // The file chosen when it reads as an image; the album's artwork otherwise.
                Image {
                    id: chosen
                    objectName: "chosenCover"
                    anchors.fill: parent
                    source: vm.coverPreview
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(260, 260)
                    asynchronous: true
                    clip: true
                    visible: status === Image.Ready
                }
                ArtworkItem {
                    objectName: "currentCover"
                    anchors.fill: parent
                    visible: !chosen.visible
                    artworkID: vm.artworkID
                    size: 130
                    cornerRadius: 8
                    symbol: "square.stack"
                }
            }
            Button {
                objectName: "changeCoverButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Changer la pochette…"
                font.pixelSize: Typography.callout
                onClicked: coverDialog.open()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            columns: 2
            columnSpacing: 10
            rowSpacing: 8

            Label { text: "Titre" }
            TextField {
                objectName: "titleField"
                Layout.fillWidth: true
                text: vm.title
                onTextEdited: vm.title = text
            }
            Label { text: "Artiste de l’album" }
            TextField {
                objectName: "artistField"
                Layout.fillWidth: true
                text: vm.artist
                onTextEdited: vm.artist = text
            }
            Label { text: "Année" }
            TextField {
                objectName: "yearField"
                Layout.fillWidth: true
                text: vm.year
                onTextEdited: vm.year = text
            }
            Label { text: "Genre" }
            TextField {
                objectName: "genreField"
                Layout.fillWidth: true
                text: vm.genre
                onTextEdited: vm.genre = text
            }
        }
    }

    Label {
        objectName: "editorError"
        Layout.fillWidth: true
        visible: vm.error !== ""
        text: vm.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppPalette.orange
        font.pixelSize: Typography.callout
    }

    RowLayout {
        Layout.fillWidth: true

        Button {
            id: deleteButton
            objectName: "deleteAlbumButton"
            text: "Supprimer l’album…"
            enabled: !vm.busy
            onClicked: confirmDelete.open()
            contentItem: Label {
                text: deleteButton.text
                color: AppPalette.destructive
                opacity: deleteButton.enabled ? 1 : 0.4
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Item {
            Layout.fillWidth: true
        }
        BusyIndicator {
            objectName: "editorBusy"
            visible: vm.busy
            running: vm.busy
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        Button {
            objectName: "cancelEditButton"
            text: "Annuler"
            onClicked: editor.dismissed()
        }
        ProminentButton {
            objectName: "saveAlbumButton"
            text: "Enregistrer"
            enabled: vm.canSave
            onClicked: vm.save()
        }
    }

    ConfirmationDialog {
        id: confirmDelete
        objectName: "confirmDeleteAlbum"
        title: vm.deleteQuestion
        message: "Les fichiers originaux sont effacés du cluster pour tous les appareils. Les copies déjà téléchargées sur cet ordinateur sont conservées. Cette action est irréversible."
        actionTitle: vm.deleteAction
        onConfirmed: vm.deleteAlbum()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The albums pane: every album of the local catalogue, narrowed by the filter, each with a button
// that opens its editor in a sheet. The list follows the server through the syncs that write the
// store; the pane itself never asks the server.
Item {
    id: pane
    objectName: "albumsPane"

    AdminAlbumsVM {
        id: paneVM
        objectName: "albumsPaneVM"
        context: AppContext
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            objectName: "albumFilter"
            Layout.fillWidth: true
            Layout.margins: 12
            placeholderText: "Filtrer les albums"
            text: paneVM.filter
            onTextEdited: paneVM.filter = text
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            radius: 8
            color: AppPalette.regularMaterial

            ListView {
                id: list
                objectName: "adminAlbumList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                reuseItems: true
                model: paneVM.albums
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: row

                    required property int index
                    required property string title
                    required property string detail
                    required property string artworkID
                    required property bool hasArtwork

                    objectName: "adminAlbumRow" + index
                    width: ListView.view.width
                    implicitHeight: 52

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 10

                        ArtworkItem {
                            objectName: "albumArtwork"
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            artworkID: row.artworkID
                            size: 38
                            cornerRadius: 4
                            symbol: "square.stack"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1

                            Label {
                                objectName: "albumTitle"
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                objectName: "albumDetail"
                                Layout.fillWidth: true
                                text: row.detail
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: AppPalette.secondary
                                font.pixelSize: Typography.caption
                            }
                        }
                        RowLayout {
                            objectName: "missingCover"
                            visible: !row.hasArtwork
                            spacing: 4

                            SymbolImage {
                                name: "photo"
                                size: 12
                                color: AppPalette.orange
                            }
                            Label {
                                text: "Sans pochette"
                                color: AppPalette.orange
                                font.pixelSize: Typography.caption
                            }
                        }
                        Button {
                            objectName: "editAlbumButton"
                            text: "Modifier…"
                            font.pixelSize: Typography.callout
                            onClicked: paneVM.edit(row.index)
                        }
                    }
                }
            }
        }
    }

    // The editor of the album chosen, made afresh for each album; closing the sheet, by the
    // editor or by Escape, ends the editing.
    Dialog {
        id: sheet
        objectName: "albumEditorSheet"

        readonly property bool editing: paneVM.editingID !== ""

        modal: true
        anchors.centerIn: Overlay.overlay
        width: 560
        padding: 20
        closePolicy: Popup.CloseOnEscape
        onEditingChanged: editing ? open() : close()
        onClosed: paneVM.endEditing()

        contentItem: Loader {
            active: sheet.editing
            sourceComponent: AdminAlbumEditor {
                pane: paneVM
                onDismissed: sheet.close()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Lyrelle.Views

// The import pane: files and album folders dropped on the zone or chosen become jobs, sent to the
// server one at a time; each row follows its job to the server's verdict. The list is the pane's
// own: a pane shown again starts empty, while the uploads it started go on.
Item {
    id: pane
    objectName: "importPane"

    property bool targeted: false

    ImportPaneVM {
        id: paneVM
        objectName: "importPaneVM"
        context: AppContext
    }

    FileDialog {
        id: filesDialog
        objectName: "importFilesDialog"
        title: "Choisir des fichiers"
        fileMode: FileDialog.OpenFiles
        nameFilters: paneVM.nameFilters
        onAccepted: paneVM.enqueue(selectedFiles)
    }
    // No open panel here takes files and folders at once: folders have their own.
    FolderDialog {
        id: folderDialog
        objectName: "importFolderDialog"
        title: "Choisir un dossier"
        onAccepted: paneVM.enqueue([selectedFolder])
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Item {
            id: zone
            objectName: "dropZone"
            Layout.fillWidth: true
            implicitHeight: zoneColumn.implicitHeight + 52

            DropZoneBorder {
                anchors.fill: parent
                strokeColor: pane.targeted ? AppPalette.accent : Qt.alpha(AppPalette.secondary, 0.4)
                fillColor: pane.targeted ? Qt.alpha(AppPalette.accent, 0.08) : "transparent"
            }
            ColumnLayout {
                id: zoneColumn
                anchors.centerIn: parent
                width: parent.width - 52
                spacing: 8

                SymbolImage {
                    objectName: "dropZoneSymbol"
                    Layout.alignment: Qt.AlignHCenter
                    name: "square.and.arrow.down.on.square"
                    size: 34
                    color: pane.targeted ? AppPalette.accent : AppPalette.secondary
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Glissez ici des fichiers audio, des dossiers d’albums ou des archives ZIP"
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 520
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "FLAC, ALAC, MP3, AAC, WAV, AIFF… Les fichiers sont envoyés au cluster, analysés (tags, pochette, doublons) puis ajoutés à la bibliothèque de tous vos appareils."
                    color: AppPalette.secondary
                    font.pixelSize: Typography.callout
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8

                    Button {
                        objectName: "chooseFilesButton"
                        text: "Choisir des fichiers…"
                        onClicked: filesDialog.open()
                    }
                    Button {
                        objectName: "chooseFolderButton"
                        text: "Choisir un dossier…"
                        onClicked: folderDialog.open()
                    }
                }
            }
            DropArea {
                objectName: "dropArea"
                anchors.fill: parent
                onEntered: drag => {
                    pane.targeted = drag.hasUrls;
                    drag.accepted = drag.hasUrls;
                }
                onExited: pane.targeted = false
                onDropped: drop => {
                    pane.targeted = false;
                    paneVM.enqueue(drop.urls);
                    drop.accept(Qt.CopyAction);
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: paneVM.count > 0

            Label {
                objectName: "importHeader"
                text: paneVM.header
                color: AppPalette.secondary
                font.pixelSize: Typography.callout
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "clearListButton"
                text: "Effacer la liste"
                font.pixelSize: Typography.callout
                enabled: !paneVM.running
                onClicked: paneVM.clearFinished()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 160
            visible: paneVM.count > 0
            color: "white"
            radius: 8
            border.color: AppPalette.separator

            ListView {
                id: list
                objectName: "importList"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: paneVM
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: row

                    required property int index
                    required property string fileName
                    required property string symbol
                    required property int tint
                    required property bool showsProgress
                    required property real progress
                    required property string stateLine
                    required property bool canReplace

                    objectName: "importRow" + index
                    width: ListView.view.width
                    implicitHeight: rowLayout.implicitHeight + 12

                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 10

                        SymbolImage {
                            objectName: "jobIcon"
                            Layout.alignment: Qt.AlignVCenter
                            name: row.symbol
                            size: 18
                            color: AppPalette.tint(row.tint)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                objectName: "jobFileName"
                                Layout.fillWidth: true
                                text: row.fileName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                            ProgressBar {
                                objectName: "jobProgress"
                                Layout.fillWidth: true
                                // A thin bar, as small progress indicators are.
                                Layout.preferredHeight: 6
                                visible: row.showsProgress
                                value: row.progress
                            }
                            Label {
                                objectName: "jobState"
                                Layout.fillWidth: true
                                text: row.stateLine
                                textFormat: Text.PlainText
                                color: AppPalette.secondary
                                font.pixelSize: Typography.caption
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        Button {
                            objectName: "replaceButton"
                            visible: row.canReplace
                            text: "Remplacer"
                            font.pixelSize: Typography.callout
                            ToolTip.visible: hovered
                            ToolTip.text: "Remplace le fichier existant par celui-ci (les listes et favoris sont conservés)"
                            onClicked: paneVM.replace(row.index)
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: !list.parent.visible
        }
    }
}

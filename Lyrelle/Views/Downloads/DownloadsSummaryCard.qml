import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The downloads page's card: the figures of what this computer holds and of the current speed,
// then the status line: keeping the whole library offline, the library folder, and whether the
// downloads are paused or wait for the server.
Rectangle {
    id: card

    required property DownloadsPageVM vm

    height: column.implicitHeight + 32
    radius: 12
    color: Qt.rgba(AppPalette.quaternary.r, AppPalette.quaternary.g, AppPalette.quaternary.b, AppPalette.quaternary.a * 0.5)

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Row {
            objectName: "figures"
            spacing: 26
            Repeater {
                model: card.vm.figures
                delegate: Column {
                    required property var modelData
                    objectName: "figure"
                    spacing: 1
                    Label {
                        objectName: "figureValue"
                        text: modelData.value
                        font.pixelSize: Typography.title2
                        font.weight: Font.DemiBold
                    }
                    Label {
                        objectName: "figureCaption"
                        text: modelData.caption
                        font.pixelSize: Typography.caption
                        color: AppPalette.secondary
                    }
                }
            }
        }
        RowLayout {
            objectName: "statusLine"
            spacing: 10

            RowLayout {
                visible: card.vm.keepingLibrary
                spacing: 4
                SymbolImage {
                    name: "checkmark.circle.fill"
                    size: 13
                    color: AppPalette.secondary
                }
                Label {
                    objectName: "keepingLabel"
                    text: "Toute la bibliothèque est gardée hors ligne"
                    font.pixelSize: Typography.callout
                    color: AppPalette.secondary
                }
            }
            Button {
                objectName: "stopKeepingButton"
                visible: card.vm.keepingLibrary
                flat: true
                text: "Arrêter"
                font.pixelSize: Typography.callout
                palette.buttonText: AppPalette.accent
                onClicked: card.vm.stopKeeping()
            }
            Button {
                objectName: "keepLibraryButton"
                visible: !card.vm.keepingLibrary
                enabled: card.vm.canKeepLibrary
                text: "Télécharger toute la bibliothèque…"
                display: AbstractButton.TextBesideIcon
                icon.source: "image://symbol/square.and.arrow.down.on.square"
                font.pixelSize: Typography.callout
                onClicked: card.vm.startKeepLibrary()
            }
            Button {
                objectName: "openFolderButton"
                visible: card.vm.folderShown
                enabled: card.vm.folderAvailable
                flat: true
                text: "Afficher dans le gestionnaire de fichiers"
                font.pixelSize: Typography.callout
                palette.buttonText: AppPalette.accent
                onClicked: card.vm.openFolder()
            }
            RowLayout {
                visible: card.vm.noticeText !== ""
                spacing: 4
                SymbolImage {
                    name: card.vm.noticeSymbol
                    size: 13
                    color: AppPalette.tint(card.vm.noticeTint)
                }
                Label {
                    objectName: "noticeLabel"
                    text: card.vm.noticeText
                    font.pixelSize: Typography.callout
                    color: AppPalette.tint(card.vm.noticeTint)
                }
            }
        }
    }
}

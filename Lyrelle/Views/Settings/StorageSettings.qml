import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Lyrelle.Views

// The "Stockage" tab: the library folder on this computer with what it holds and the room left, its
// move to another folder, the two caches and the whole library's size on the server. The figures are
// measured off the main thread and follow every library change; without a session only the sign-in
// text shows.
ScrollView {
    id: page

    objectName: "storageSettings"
    contentWidth: availableWidth

    StorageSettingsVM {
        id: vm
        objectName: "storageSettingsVM"
        context: AppContext
        shown: page.visible && page.Window.window !== null && page.Window.window.visible
    }

    Label {
        objectName: "storageSignIn"
        visible: !vm.hasUsage
        x: 20
        y: 20
        text: "Connectez-vous pour gérer le stockage."
        color: AppPalette.secondary
    }

    ColumnLayout {
        objectName: "storageSections"
        visible: vm.hasUsage
        width: page.availableWidth - 40
        x: 20
        spacing: 18

        Item {
            Layout.preferredHeight: 2
        }
        SettingsSection {
            title: "Bibliothèque sur cet ordinateur"
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: "Emplacement"
                }
                // Selectable, and cut in its middle when it does not fit.
                TextEdit {
                    id: location
                    objectName: "location"
                    // Its width comes from the row alone, never from the text it elides to fit.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignRight
                    readOnly: true
                    selectByMouse: true
                    color: AppPalette.secondary
                    selectionColor: AppPalette.selection
                    text: locationMetrics.elidedText
                    // The whole path, whatever was cut to fit.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: vm.location
                    ToolTip.text: vm.location
                    ToolTip.visible: locationHover.hovered && text !== vm.location

                    TextMetrics {
                        id: locationMetrics
                        font: location.font
                        elide: Text.ElideMiddle
                        elideWidth: location.width
                        text: vm.location
                    }
                    HoverHandler {
                        id: locationHover
                    }
                }
                Button {
                    objectName: "showFolder"
                    text: "Afficher"
                    font.pixelSize: Typography.callout
                    enabled: vm.rootAvailable
                    onClicked: vm.openFolder()
                }
            }
            RowLayout {
                objectName: "missingFolder"
                Layout.fillWidth: true
                visible: !vm.rootAvailable
                spacing: 6

                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.triangle.fill"
                    color: AppPalette.orange
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: AppPalette.orange
                    text: "Ce dossier est introuvable (disque externe débranché ?). Rien n’a été supprimé : rebranchez le disque."
                }
            }
            Repeater {
                model: vm.rows

                SettingsValueRow {
                    required property var modelData

                    objectName: modelData.name
                    Layout.fillWidth: true
                    label: modelData.label
                    value: modelData.value
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Button {
                    objectName: "changeFolder"
                    text: "Changer de dossier…"
                    enabled: vm.canChangeFolder
                    onClicked: folderDialog.open()
                }
                ProgressBar {
                    objectName: "moveProgress"
                    visible: vm.moving
                    Layout.preferredWidth: 160
                    from: 0
                    to: 1
                    value: vm.moveProgress
                }
                Label {
                    objectName: "moveProgressText"
                    visible: vm.moving
                    text: vm.progressText
                    font.pixelSize: Typography.caption
                    color: AppPalette.secondary
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            SettingsCaption {
                text: "Les fichiers sont déplacés vers le nouveau dossier (un disque externe convient), vérifiés, puis retirés de l’ancien. Ce sont des fichiers audio ordinaires, rangés par artiste et par album : n’importe quel lecteur peut les ouvrir."
            }
        }
        SettingsSection {
            title: "Caches"
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Cache de lecture en continu"
                }
                Label {
                    objectName: "streamCacheSize"
                    text: vm.streamCacheText
                    color: AppPalette.secondary
                }
                Button {
                    objectName: "clearStreamCache"
                    text: "Vider"
                    font.pixelSize: Typography.callout
                    enabled: vm.streamCacheClearable
                    onClicked: confirmClear.open()
                }
            }
            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Pochettes"
                }
                Label {
                    objectName: "artworkSize"
                    text: vm.artworkText
                    color: AppPalette.secondary
                }
                Button {
                    objectName: "clearArtwork"
                    text: "Vider"
                    font.pixelSize: Typography.callout
                    enabled: vm.artworkClearable
                    onClicked: vm.clearArtwork()
                }
            }
            SettingsCaption {
                text: "Vider un cache ne supprime aucun téléchargement. Les pochettes sont récupérées de nouveau à la prochaine synchronisation (indisponible hors ligne, pour ne pas les perdre)."
            }
        }
        SettingsSection {
            title: "Sur le cluster"
            Layout.fillWidth: true

            SettingsValueRow {
                objectName: "wholeLibrary"
                Layout.fillWidth: true
                label: "Bibliothèque complète"
                value: vm.clusterText
            }
        }
        Item {
            Layout.preferredHeight: 8
        }
    }

    // The desktop's folder chooser (through its portal where one runs); it shows no separate
    // message, so the title carries it.
    FolderDialog {
        id: folderDialog
        objectName: "libraryFolderDialog"
        title: "Choisissez un dossier vide pour la bibliothèque Lyrelle (un disque externe convient)."
        acceptLabel: "Déplacer ici"
        onAccepted: vm.moveTo(selectedFolder)
    }
    ConfirmationDialog {
        id: confirmClear
        objectName: "clearStreamCacheDialog"
        title: "Vider le cache de lecture en continu ?"
        message: "La lecture en cours s’arrête. Les téléchargements ne sont pas touchés."
        actionTitle: "Vider le cache"
        onConfirmed: vm.clearStreamCache()
    }
}

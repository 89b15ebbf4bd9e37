import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The downloads page: what this computer holds and the page-wide commands on a card, then the
// downloads running, waiting, failed and finished, each section under its header. One list made as
// it scrolls into view, since a whole library may wait in the queue.
Item {
    id: page
    objectName: "downloadsPage"

    readonly property string title: "Téléchargements"
    readonly property Component toolbarItems: ToolButton {
        objectName: "pauseAllButton"
        visible: pageVM.toolbarShown
        text: pageVM.toolbarText
        display: AbstractButton.TextBesideIcon
        icon.source: pageVM.toolbarSymbol === "" ? "" : "image://symbol/" + pageVM.toolbarSymbol
        onClicked: pageVM.togglePause()
    }
    // The page's content: at most this wide, from the leading edge.
    readonly property real contentWidth: Math.min(list.width - 48, 980)

    DownloadsPageVM {
        id: pageVM
        objectName: "downloadsPageVM"
        context: AppContext
        onKeepLibraryEstimated: keepLibrary.open()
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.fill: parent
        topMargin: 24
        bottomMargin: 24
        clip: true
        model: pageVM.rows
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        header: Item {
            width: list.width
            height: card.height
            DownloadsSummaryCard {
                id: card
                x: 24
                width: page.contentWidth
                vm: pageVM
            }
        }
        footer: Item {
            width: list.width
            height: pageVM.showsEmptyState ? empty.height + 20 : 0
            EmptyState {
                id: empty
                objectName: "downloadsEmptyState"
                visible: pageVM.showsEmptyState
                x: 24
                y: 20
                width: page.contentWidth
                height: Math.max(260, implicitHeight)
                symbol: "arrow.down.circle"
                title: "Rien de téléchargé"
                message: "Ouvrez un album ou une liste et choisissez « Télécharger » : la musique sera copiée sur cet ordinateur, lisible sans aucune connexion."
            }
        }

        delegate: Loader {
            id: entry

            required property int index
            required property string kind
            required property var model

            width: list.width
            sourceComponent: kind === "header" ? header : item

            Component {
                id: header
                Item {
                    implicitHeight: heading.implicitHeight + 24
                    RowLayout {
                        id: heading
                        x: 24
                        y: 20
                        width: page.contentWidth
                        Label {
                            objectName: "sectionTitle"
                            text: entry.model.headerTitle
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.headline
                            font.weight: Font.DemiBold
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: {
                                switch (entry.model.trailing) {
                                case "retryAll":
                                    return "retryAllButton";
                                case "deleteAll":
                                    return "deleteAllButton";
                                }
                                return "";
                            }
                            visible: entry.model.trailing !== ""
                            flat: true
                            text: entry.model.trailing === "retryAll" ? "Tout réessayer" : "Tout supprimer…"
                            font.pixelSize: Typography.callout
                            palette.buttonText: entry.model.trailing === "deleteAll" ? AppPalette.destructive : AppPalette.accent
                            onClicked: {
                                if (entry.model.trailing === "retryAll")
                                    pageVM.retryFailed();
                                else
                                    deleteAll.open();
                            }
                        }
                    }
                }
            }
            Component {
                id: item
                Item {
                    implicitHeight: row.implicitHeight + 4
                    DownloadRow {
                        id: row
                        objectName: "downloadRow"
                        x: 24
                        width: page.contentWidth
                        trackId: entry.model.trackId
                        title: entry.model.title
                        subtitle: entry.model.subtitle
                        artworkId: entry.model.artworkId
                        detail: entry.model.detail
                        progress: entry.model.progress
                        error: entry.model.error
                        sizes: entry.model.sizes
                        status: entry.model.status
                        stateSymbol: entry.model.stateSymbol
                        stateText: entry.model.stateText
                        removalSymbol: entry.model.removalSymbol
                        removalText: entry.model.removalText
                        onStateClicked: pageVM.activate(entry.index)
                        onRemovalClicked: pageVM.remove(entry.index)
                    }
                }
            }
        }
    }

    Dialog {
        id: keepLibrary
        objectName: "keepLibraryDialog"
        title: "Télécharger toute la bibliothèque ?"
        // Fixed: its texts change with each estimate, and a width made from them loops.
        implicitWidth: 480
        modal: true
        anchors.centerIn: Overlay.overlay

        Label {
            objectName: "keepLibraryMessage"
            width: keepLibrary.availableWidth
            wrapMode: Text.Wrap
            text: pageVM.keepLibraryMessage
        }
        footer: DialogButtonBox {
            Button {
                objectName: "keepLibraryCancel"
                text: "Annuler"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "keepLibraryConfirm"
                text: pageVM.keepLibraryButton
                enabled: pageVM.keepLibraryRoom
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: pageVM.confirmKeepLibrary()
    }
    ConfirmationDialog {
        id: deleteAll
        objectName: "deleteAllDialog"
        title: "Supprimer tous les téléchargements de cet ordinateur ?"
        message: "Les fichiers audio copiés sur cet ordinateur seront effacés. Rien n’est supprimé sur le cluster."
        actionTitle: pageVM.deleteAllButton
        onConfirmed: pageVM.deleteAll()
    }
}

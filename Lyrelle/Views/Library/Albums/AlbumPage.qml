import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The page of one album, pushed for its route: the header with the album's actions, its tracks
// with a heading per disc, and the footer with the size of its files. Blank until the first load;
// "Album introuvable" when the store does not know the album.
Item {
    id: page
    objectName: "albumPage"

    property string albumID
    readonly property string title: vm.title
    readonly property alias vm: vm
    // The content column: at most 900 wide with its padding, kept at the left.
    readonly property real contentWidth: Math.min(width, 900) - 48

    AlbumPageVM {
        id: vm
        context: AppContext
        albumID: page.albumID
    }

    ListView {
        id: list
        objectName: "albumTracks"
        anchors.fill: parent
        visible: vm.hasAlbum
        model: vm.list.rows
        currentIndex: -1
        // Tab reaches the rows, the arrows move through them and Return plays the row.
        activeFocusOnTab: true
        Keys.onReturnPressed: vm.list.activate(currentIndex)
        Keys.onEnterPressed: vm.list.activate(currentIndex)

        KeyboardPlace {
            id: place
            view: list
        }
        Keys.onPressed: event => place.openMenu(event)
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        header: Item {
            width: list.width
            height: header.implicitHeight + 24 + 22

            AlbumPageHeader {
                id: header
                x: 24
                y: 24
                width: page.contentWidth
                vm: page.vm
            }
        }

        delegate: Item {
            id: entry

            required property int index
            required property var model
            required property string headingText
            required property int headingTopPadding
            required property bool showDivider

            function openMenu(atItem) {
                row.openMenu(atItem);
            }

            width: list.width
            height: column.implicitHeight

            Column {
                id: column
                x: 24
                width: page.contentWidth

                Text {
                    objectName: "discHeading"
                    visible: entry.headingText !== ""
                    width: parent.width
                    topPadding: entry.headingTopPadding
                    bottomPadding: 4
                    leftPadding: 8
                    text: entry.headingText
                    font.pixelSize: Typography.caption
                    font.weight: Font.DemiBold
                    color: AppPalette.secondary
                }
                TrackRow {
                    id: row
                    width: parent.width
                    vm: page.vm.list
                    index: entry.index
                    keyboardFocus: entry.activeFocus
                    showArtist: entry.model.showArtist
                }
                Item {
                    visible: entry.showDivider
                    width: parent.width
                    height: 1

                    Rectangle {
                        objectName: "trackDivider"
                        x: 42
                        width: parent.width - 42
                        height: 1
                        color: AppPalette.separator
                        opacity: 0.5
                    }
                }
            }
        }

        footer: Item {
            width: list.width
            height: footerText.implicitHeight + 22 + 24

            Text {
                id: footerText
                objectName: "albumFooter"
                x: 24
                y: 22
                width: page.contentWidth
                text: vm.footer
                wrapMode: Text.Wrap
                font.pixelSize: Typography.caption
                color: AppPalette.tertiary
            }
        }
    }

    EmptyState {
        objectName: "albumNotFound"
        anchors.fill: parent
        visible: vm.notFound
        symbol: "square.stack"
        title: "Album introuvable"
        message: "Il a peut-être été retiré du cluster."
    }

    ConfirmationDialog {
        objectName: "removeDownloadDialog"
        visible: vm.confirmRemove
        title: "Supprimer les fichiers de cet album sur cet ordinateur ?"
        message: "L’album reste dans votre bibliothèque sur le cluster et pourra être téléchargé de nouveau."
        actionTitle: "Supprimer le téléchargement"
        onConfirmed: vm.confirmRemoval()
        onClosed: vm.confirmRemove = false
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The results of the search text: its artists, albums and tracks, each section only when it has
// some; "Aucun résultat" once the search for the text typed has found nothing.
Item {
    id: page
    objectName: "searchPage"

    readonly property string title: "Recherche"
    readonly property alias vm: vm

    SearchVM {
        id: vm
        objectName: "searchVM"
        context: AppContext
    }

    Flickable {
        id: results
        objectName: "searchResults"
        anchors.fill: parent
        visible: !vm.showsEmptyState
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: results.width - 48
            spacing: 24

            ColumnLayout {
                objectName: "artistsSection"
                visible: vm.hasArtists
                Layout.fillWidth: true
                spacing: 8

                SectionHeader {
                    Layout.fillWidth: true
                    title: "Artistes"
                }
                ListView {
                    id: artistRow
                    objectName: "artistRow"
                    Layout.fillWidth: true
                    implicitHeight: contentItem.childrenRect.height
                    orientation: ListView.Horizontal
                    spacing: 18
                    currentIndex: -1
                    model: vm.artists
                    delegate: ArtistCell {}
                    // Tab reaches the artists, the arrows move along them and Return opens one.
                    activeFocusOnTab: true
                    Keys.onReturnPressed: vm.openArtist(currentIndex)
                    Keys.onEnterPressed: vm.openArtist(currentIndex)

                    KeyboardPlace {
                        view: artistRow
                    }
                }
            }
            ColumnLayout {
                objectName: "albumsSection"
                visible: vm.hasAlbums
                Layout.fillWidth: true
                spacing: 8

                SectionHeader {
                    Layout.fillWidth: true
                    title: "Albums"
                }
                AlbumShelf {
                    Layout.fillWidth: true
                    vm: page.vm.albums
                }
            }
            ColumnLayout {
                objectName: "tracksSection"
                visible: vm.hasTracks
                Layout.fillWidth: true
                spacing: 4

                SectionHeader {
                    Layout.fillWidth: true
                    title: "Titres"
                }
                Repeater {
                    model: vm.tracks.rows
                    delegate: TrackRow {
                        Layout.fillWidth: true
                        vm: page.vm.tracks
                        showArtwork: true
                        showAlbum: true
                        showArtist: true
                        // Each row is a stop for Tab; Return plays it.
                        activeFocusOnTab: true
                        keyboardFocus: activeFocus
                        Keys.onReturnPressed: page.vm.tracks.activate(index)
                        Keys.onEnterPressed: page.vm.tracks.activate(index)
                        Keys.onPressed: event => {
                            if (KeyboardUse.opensMenu(event.key, event.modifiers)) {
                                openMenu(true);
                                event.accepted = true;
                            }
                        }
                    }
                }
            }
        }
    }

    EmptyState {
        objectName: "searchEmptyState"
        anchors.fill: parent
        visible: vm.showsEmptyState
        symbol: "magnifyingglass"
        title: vm.emptyTitle
        message: vm.emptyMessage
    }

    // A round picture and the name; a tap opens the artist's page.
    component ArtistCell: Column {
        id: cell
        objectName: "artistCell"

        required property int index
        required property string name
        required property string artworkId

        width: 110
        spacing: 6

        ArtworkItem {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            artworkID: cell.artworkId
            size: 96
            cornerRadius: 48
            symbol: "music.mic"

            FocusFrame {
                anchors.fill: parent
                anchors.margins: -4
                radius: width / 2
                shown: cell.ListView.view.activeFocus && cell.ListView.isCurrentItem
            }
        }
        Label {
            objectName: "artistName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: cell.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.callout
        }
        TapHandler {
            onTapped: vm.openArtist(cell.index)
        }
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: vm.openArtist(index)
    }
}

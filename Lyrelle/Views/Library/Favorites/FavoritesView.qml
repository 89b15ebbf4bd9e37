import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The favourite albums as a shelf above the favourite tracks, newest favourite first, with a button
// that downloads every favourite track. Before the first load, and without a session, an empty
// scroll area rather than the empty state.
Item {
    id: page
    objectName: "favoritesPage"

    readonly property string title: "Favoris"
    readonly property Component toolbarItems: ToolButton {
        objectName: "downloadFavoritesButton"
        text: "Télécharger les favoris"
        display: AbstractButton.TextBesideIcon
        icon.source: "image://symbol/arrow.down.circle"
        enabled: pageVM.canDownload
        onClicked: pageVM.downloadAll()
    }

    FavoritesPageVM {
        id: pageVM
        objectName: "favoritesPageVM"
        context: AppContext
    }

    EmptyState {
        objectName: "favoritesEmptyState"
        anchors.fill: parent
        visible: pageVM.showsEmptyState
        symbol: "heart"
        title: "Aucun favori"
        message: "Le cœur à côté d’un titre ou d’un album l’ajoute ici. Les favoris sont partagés avec le site."
    }
    // The track rows, made as they scroll into view: a long list of favourites stays cheap.
    ListView {
        id: list
        objectName: "favoriteTracks"
        anchors.fill: parent
        bottomMargin: 24
        spacing: 4
        clip: true
        visible: !pageVM.showsEmptyState
        currentIndex: -1
        model: pageVM.list.rows
        // Tab reaches the rows, the arrows move through them and Return plays the row.
        activeFocusOnTab: true
        Keys.onReturnPressed: pageVM.list.activate(currentIndex)
        Keys.onEnterPressed: pageVM.list.activate(currentIndex)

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
            height: sections.implicitHeight + 24 + (pageVM.showsTracks ? 4 : 0)

            ColumnLayout {
                id: sections
                x: 24
                y: 24
                width: list.width - 48
                spacing: 22

                ColumnLayout {
                    objectName: "favoriteAlbumsSection"
                    visible: pageVM.showsAlbums
                    spacing: 8

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Albums"
                    }
                    AlbumShelf {
                        Layout.fillWidth: true
                        vm: pageVM.shelf
                    }
                }
                SectionHeader {
                    objectName: "favoriteTracksHeader"
                    Layout.fillWidth: true
                    visible: pageVM.showsTracks
                    title: "Titres"
                }
            }
        }

        delegate: TrackRow {
            x: 24
            width: list.width - 48
            vm: pageVM.list
            keyboardFocus: activeFocus
            showArtwork: true
            showAlbum: true
            showArtist: true
        }
    }
}

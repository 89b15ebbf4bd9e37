import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The page of one artist, pushed for its route: the header with the artist's picture, counts and
// buttons, the artist's albums, then the first 200 of its tracks. Blank until the first load;
// "Artiste introuvable" when the store does not know the artist.
Item {
    id: page
    objectName: "artistPage"

    property string artistID
    readonly property string title: vm.name
    readonly property alias vm: vm
    readonly property real contentWidth: width - 48

    ArtistPageVM {
        id: vm
        context: AppContext
        artistID: page.artistID
    }

    ListView {
        id: list
        objectName: "artistTracks"
        anchors.fill: parent
        visible: vm.hasArtist
        spacing: 6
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
        // The header grows as the albums and tracks arrive; until the user scrolls, the page stays
        // at its top instead of keeping the first row where it was.
        property bool scrolledByUser: false
        onMovementStarted: scrolledByUser = true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        header: Item {
            width: list.width
            height: content.implicitHeight + 24 + (vm.hasTracks ? 6 : 0)
            onHeightChanged: {
                if (!list.scrolledByUser) {
                    list.positionViewAtBeginning();
                }
            }

            ColumnLayout {
                id: content
                x: 24
                y: 24
                width: page.contentWidth
                spacing: 24

                RowLayout {
                    spacing: 20

                    ArtistPortrait {
                        Layout.alignment: Qt.AlignBottom
                        artworkId: vm.artworkId
                        size: 150
                        shadowOpacity: 0.2
                        shadowOffset: 6
                        shadowBlur: 12
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignBottom
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            objectName: "artistPageName"
                            Layout.fillWidth: true
                            text: vm.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 34
                            font.bold: true
                            color: AppPalette.text
                        }
                        Text {
                            objectName: "artistCounts"
                            text: vm.counts
                            font.pixelSize: Typography.body
                            color: AppPalette.secondary
                        }
                        RowLayout {
                            ProminentButton {
                                objectName: "artistPlay"
                                text: "Lire"
                                icon.source: "image://symbol/play.fill"
                                onClicked: vm.play()
                            }
                            Button {
                                objectName: "artistShuffle"
                                text: "Aléatoire"
                                icon.source: "image://symbol/shuffle"
                                onClicked: vm.shuffle()
                            }
                            Button {
                                objectName: "artistDownload"
                                visible: vm.downloadShown
                                enabled: vm.downloadEnabled
                                text: "Tout télécharger"
                                icon.source: "image://symbol/arrow.down.circle"
                                onClicked: vm.downloadAll()
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "artistAlbums"
                    visible: vm.hasAlbums
                    Layout.fillWidth: true
                    spacing: 10

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Albums"
                    }
                    // An artist's albums are few: all of them are built, and the page scrolls them.
                    AlbumGrid {
                        Layout.fillWidth: true
                        // A column's cell holds the spacing after it.
                        Layout.rightMargin: -columnSpacing
                        // The last row's spacing is the section's own.
                        Layout.preferredHeight: contentHeight - rowSpacing
                        interactive: false
                        vm: page.vm.albums
                    }
                }

                SectionHeader {
                    objectName: "artistTracksHeader"
                    visible: vm.hasTracks
                    Layout.fillWidth: true
                    title: "Titres"
                }
            }
        }

        delegate: TrackRow {
            x: 24
            width: page.contentWidth
            vm: page.vm.list
            keyboardFocus: activeFocus
            showArtwork: true
            showAlbum: true
            showArtist: false
        }

        footer: Item {
            width: list.width
            height: 24
        }
    }

    EmptyState {
        objectName: "artistNotFound"
        anchors.fill: parent
        visible: vm.notFound
        symbol: "music.mic"
        title: "Artiste introuvable"
    }
}

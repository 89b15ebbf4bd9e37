import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The home page: the greeting, the library in one line and its shelves; while the library is
// empty, the first sync's spinner or an empty state instead.
Item {
    id: page
    objectName: "homePage"

    readonly property string title: "Accueil"

    HomeVM {
        id: vm
        objectName: "homeVM"
        context: AppContext
    }

    // Only the part that the content shows is made: the page is built again with each visit.
    Loader {
        objectName: "homeFirstSync"
        anchors.centerIn: parent
        active: vm.content === HomeVM.FirstSync
        visible: active

        sourceComponent: ColumnLayout {
            spacing: 14

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Première synchronisation avec le cluster…"
                color: AppPalette.secondary
            }
        }
    }
    Loader {
        objectName: "homeEmptyState"
        anchors.fill: parent
        active: vm.content === HomeVM.Empty
        visible: active

        sourceComponent: EmptyState {
            symbol: "music.note.house"
            title: "Votre bibliothèque est vide"
            message: vm.emptyMessage
            actionTitle: vm.admin ? "Ouvrir l’administration" : ""
            action: vm.admin ? () => vm.open("admin") : null
        }
    }
    Loader {
        objectName: "homeNeverSynced"
        anchors.fill: parent
        active: vm.content === HomeVM.NeverSynced
        visible: active

        sourceComponent: EmptyState {
            symbol: "icloud.slash"
            title: "Bibliothèque pas encore synchronisée"
            message: "Cet ordinateur n’a encore jamais joint le cluster. La bibliothèque apparaîtra dès que la connexion sera rétablie."
        }
    }

    Loader {
        objectName: "homeScroll"
        anchors.fill: parent
        active: vm.content === HomeVM.Library
        visible: active

        sourceComponent: ScrollView {
            id: scroll
            contentWidth: availableWidth
            contentHeight: sections.implicitHeight + 48
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                id: sections
                x: 24
                y: 24
                width: scroll.availableWidth - 48
                spacing: 26

                ColumnLayout {
                    spacing: 4

                    Label {
                        objectName: "homeGreeting"
                        text: vm.greeting
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.largeTitle
                        font.bold: true
                    }
                    Label {
                        objectName: "homeSummary"
                        text: vm.summary
                        font.pixelSize: Typography.callout
                        color: AppPalette.secondary
                    }
                }

                ColumnLayout {
                    objectName: "homeRecentlyPlayed"
                    visible: vm.showsRecentlyPlayed
                    spacing: 8

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Écoutés récemment"
                        trailing: "Tout voir"
                        action: () => vm.open("history")
                    }
                    AdaptiveColumns {
                        id: playedColumns
                        width: scroll.availableWidth - 48
                        // A row's fixed parts (state, artwork, heart, badge, indicator, duration)
                        // take about 270: at 320 its title kept a few letters.
                        minimum: 420
                        maximum: Infinity
                        spacing: 12
                    }
                    Grid {
                        objectName: "homeRecentlyPlayedGrid"
                        columns: Math.max(1, playedColumns.columns)
                        columnSpacing: 12
                        rowSpacing: 4

                        Repeater {
                            model: vm.recentlyPlayed.rows

                            TrackRow {
                                width: playedColumns.columnWidth
                                vm: vm.recentlyPlayed
                                showArtwork: true
                                showArtist: true
                                // Each row is a stop for Tab; Return plays it.
                                activeFocusOnTab: true
                                keyboardFocus: activeFocus
                                Keys.onReturnPressed: vm.recentlyPlayed.activate(index)
                                Keys.onEnterPressed: vm.recentlyPlayed.activate(index)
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

                ColumnLayout {
                    objectName: "homeRecentAlbums"
                    visible: vm.showsRecentAlbums
                    spacing: 8

                    SectionHeader {
                        objectName: "homeRecentAlbumsHeader"
                        Layout.fillWidth: true
                        title: vm.recentAlbumsTitle
                        trailing: "Tous les albums"
                        action: () => vm.open("albums")
                    }
                    AlbumShelf {
                        Layout.fillWidth: true
                        vm: vm.recentAlbums
                    }
                }

                ColumnLayout {
                    objectName: "homeDownloadedAlbums"
                    visible: vm.showsDownloadedAlbums
                    spacing: 8

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Disponibles hors ligne"
                        trailing: "Téléchargements"
                        action: () => vm.open("downloads")
                    }
                    AlbumShelf {
                        Layout.fillWidth: true
                        vm: vm.downloadedAlbums
                    }
                }

                ColumnLayout {
                    objectName: "homePlaylists"
                    visible: vm.playlists.length > 0
                    spacing: 8

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Listes de lecture"
                    }
                    ListView {
                        id: playlistRow
                        Layout.fillWidth: true
                        implicitHeight: contentItem.childrenRect.height + topMargin + bottomMargin
                        orientation: ListView.Horizontal
                        spacing: 18
                        topMargin: 6
                        bottomMargin: 6
                        leftMargin: 2
                        rightMargin: 2
                        currentIndex: -1
                        model: vm.playlists
                        // Tab reaches the cards, the arrows move along them and Return opens the playlist.
                        activeFocusOnTab: true
                        Keys.onReturnPressed: vm.openPlaylist(vm.playlists[currentIndex].id)
                        Keys.onEnterPressed: vm.openPlaylist(vm.playlists[currentIndex].id)

                        KeyboardPlace {
                            view: playlistRow
                        }

                        delegate: Column {
                            objectName: "homePlaylistCard"
                            required property var modelData
                            required property int index

                            width: 150
                            spacing: 6

                            Item {
                                width: 150
                                height: 150

                                Shadow {
                                    cornerRadius: 8
                                    blur: 6
                                    offset: 3
                                    strength: 0.14
                                }
                                MosaicArtwork {
                                    anchors.fill: parent
                                    artworkIDs: modelData.artworkIDs
                                    size: 150
                                    cornerRadius: 8
                                }
                                FocusFrame {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    radius: 11
                                    shown: playlistRow.activeFocus && playlistRow.currentIndex === index
                                }
                            }
                            Label {
                                width: 150
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.callout
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                text: modelData.count
                                font.pixelSize: Typography.caption
                                color: AppPalette.secondary
                            }

                            // The whole column, gaps included, takes the tap.
                            TapHandler {
                                onTapped: vm.openPlaylist(modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Every track as one long list of rows, in the order chosen from "Trier", with a button that plays
// them all shuffled; downloaded tracks only while the filter is in effect.
Item {
    id: page
    objectName: "tracksPage"

    readonly property string title: "Titres"
    readonly property string subtitle: pageVM.subtitle
    readonly property Component toolbarItems: Row {
        ToolButton {
            objectName: "tracksShuffleButton"
            text: "Lecture aléatoire"
            display: AbstractButton.TextBesideIcon
            icon.source: "image://symbol/shuffle"
            enabled: pageVM.canShuffle
            ToolTip.text: "Tout lire en ordre aléatoire"
            ToolTip.visible: hovered
            onClicked: pageVM.shuffle()
        }
        SortButton {
            name: "trackSort"
            current: pageVM.sortRaw
            orders: pageVM.sortOrders
            onChosen: raw => pageVM.sortRaw = raw
        }
    }

    TracksPageVM {
        id: pageVM
        objectName: "tracksPageVM"
        context: AppContext
    }

    EmptyState {
        objectName: "tracksEmptyState"
        anchors.fill: parent
        visible: pageVM.showsEmptyState
        symbol: "music.note"
        title: pageVM.emptyTitle
    }
    ListView {
        id: list
        objectName: "trackList"
        anchors.fill: parent
        topMargin: 12
        bottomMargin: 12
        clip: true
        visible: !pageVM.showsEmptyState
        // No current row: a view keeps its current item alive when it scrolls out.
        currentIndex: -1
        // Rows that scroll out are kept for the rows that scroll in: making a row costs more than
        // pointing it at another track.
        reuseItems: true
        // Tab reaches the rows, the arrows move through them and Return plays the row.
        activeFocusOnTab: true
        Keys.onReturnPressed: pageVM.list.activate(currentIndex)
        Keys.onEnterPressed: pageVM.list.activate(currentIndex)

        KeyboardPlace {
            id: place
            view: list
        }
        Keys.onPressed: event => place.openMenu(event)
        model: pageVM.list.rows
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        delegate: TrackRow {
            x: 16
            width: list.width - 32
            vm: pageVM.list
            keyboardFocus: activeFocus
            showArtwork: true
            showAlbum: true
            showArtist: true
        }
    }
}

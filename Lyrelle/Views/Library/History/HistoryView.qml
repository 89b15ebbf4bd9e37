import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The latest plays, newest first: a heading on the first play of each day, then each play's time
// beside its track row. Before the first load, and without a session, an empty scroll area rather
// than the empty state.
Item {
    id: page
    objectName: "historyPage"

    readonly property string title: "Écoutés récemment"

    HistoryPageVM {
        id: pageVM
        objectName: "historyPageVM"
        context: AppContext
    }

    EmptyState {
        objectName: "historyEmptyState"
        anchors.fill: parent
        visible: pageVM.showsEmptyState
        symbol: "clock"
        title: "Rien d’écouté pour l’instant"
        message: "Les titres écoutés sur cet ordinateur apparaissent ici, y compris hors ligne ; ils sont envoyés au cluster à la prochaine synchronisation."
    }
    // The rows, made as they scroll into view.
    ListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        clip: true
        visible: !pageVM.showsEmptyState
        currentIndex: -1
        model: pageVM.rows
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

        delegate: Item {
            id: entry

            required property int index
            required property string headingText
            required property int headingTopPadding
            required property string timeText

            function openMenu(atItem) {
                row.openMenu(atItem);
            }

            width: list.width
            height: column.implicitHeight

            Column {
                id: column
                x: 16
                width: list.width - 32

                Text {
                    objectName: "dayHeading"
                    visible: entry.headingText !== ""
                    width: parent.width
                    topPadding: entry.headingTopPadding
                    bottomPadding: 6
                    leftPadding: 8
                    text: entry.headingText
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                    color: AppPalette.text
                }
                Row {
                    width: parent.width

                    // 46 wide after its margin of 8; the pinned fonts' digits are all one width, so
                    // the times line up.
                    Text {
                        objectName: "playTime"
                        width: 54
                        leftPadding: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.timeText
                        font.pixelSize: Typography.caption
                        color: AppPalette.tertiary
                        elide: Text.ElideRight
                    }
                    TrackRow {
                        id: row
                        width: parent.width - 54
                        vm: pageVM.list
                        index: entry.index
                        keyboardFocus: entry.activeFocus
                        showArtwork: true
                        showAlbum: true
                        showArtist: true
                    }
                }
            }
        }
    }
}

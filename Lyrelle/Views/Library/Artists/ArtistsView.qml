import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Every artist of the library as a round picture with its name and album count, in a lazy grid of
// adaptive columns of 140 to 180 points, 20 apart, rows 22 apart, centred; only artists with
// downloaded music while the filter is in effect. A click opens the artist's page.
Item {
    id: page
    objectName: "artistsPage"

    readonly property string title: "Artistes"
    readonly property string subtitle: vm.subtitle
    readonly property alias vm: vm

    ArtistsPageVM {
        id: vm
        context: AppContext
    }

    EmptyState {
        objectName: "artistsEmptyState"
        anchors.fill: parent
        visible: vm.showsEmptyState
        symbol: "music.mic"
        title: vm.emptyTitle
    }

    GridView {
        id: grid
        objectName: "artistGrid"

        readonly property real columnSpacing: 20
        readonly property real rowSpacing: 22
        // What the columns leave of the padded width, split on both sides.
        readonly property real leftover: Math.max(0, page.width - 48 - layout.columns * layout.columnWidth
                                                  - (layout.columns - 1) * columnSpacing)

        anchors.fill: parent
        anchors.leftMargin: 24 + leftover / 2
        anchors.rightMargin: 24 + leftover / 2 - columnSpacing
        topMargin: 24
        bottomMargin: 24
        clip: true
        visible: !vm.showsEmptyState
        // No current cell: a view keeps its current item alive, artwork load and all, when it scrolls out.
        currentIndex: -1
        // Tab reaches the grid, the arrows move through it and Return opens the artist.
        activeFocusOnTab: true
        Keys.onReturnPressed: vm.open(currentIndex)
        Keys.onEnterPressed: vm.open(currentIndex)

        KeyboardPlace {
            view: grid
        }
        ScrollBar.vertical: ScrollBar {
            parent: page
            x: page.width - width
            height: page.height
            policy: ScrollBar.AlwaysOn
        }

        AdaptiveColumns {
            id: layout
            width: page.width - 48
            minimum: 140
            maximum: 180
            spacing: grid.columnSpacing
        }
        FontMetrics {
            id: nameMetrics
            font.pixelSize: Typography.callout
        }
        FontMetrics {
            id: countMetrics
            font.pixelSize: Typography.caption
        }

        model: vm.artists
        cellWidth: layout.columnWidth + columnSpacing
        cellHeight: 130 + 2 * 8 + nameMetrics.height + countMetrics.height + rowSpacing
        delegate: Item {
            id: cell
            objectName: "artistCell"

            required property int index
            required property string name
            required property string artworkId
            required property string albumCountText

            width: grid.cellWidth
            height: grid.cellHeight

            Accessible.role: Accessible.Button
            Accessible.name: name + ", " + albumCountText
            Accessible.onPressAction: vm.open(index)

            // The column's width framed to 140, centred; the whole frame answers the click.
            Item {
                objectName: "artistCellFrame"
                x: (layout.columnWidth - width) / 2
                width: 140
                height: column.implicitHeight

                Column {
                    id: column
                    width: parent.width
                    spacing: 8

                    ArtistPortrait {
                        anchors.horizontalCenter: parent.horizontalCenter
                        artworkId: cell.artworkId
                        size: 130

                        FocusFrame {
                            anchors.fill: parent
                            anchors.margins: -4
                            radius: width / 2
                            shown: grid.activeFocus && grid.currentIndex === cell.index
                        }
                    }
                    Text {
                        objectName: "artistName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Typography.callout
                        font.weight: Font.Medium
                        color: AppPalette.text
                    }
                    Text {
                        objectName: "artistAlbumCount"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.albumCountText
                        font.pixelSize: Typography.caption
                        color: AppPalette.secondary
                    }
                }
                TapHandler {
                    onTapped: vm.open(cell.index)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The "Paroles" side panel of the now-playing panel, drawn on its dark backdrop: the current track's
// synchronised lines, the one being sung highlighted and brought to the centre as it changes, a click
// on a line seeking to its start; else why there are none.
Item {
    id: panel
    objectName: "lyricsPanel"

    anchors.fill: parent
    palette.windowText: "white"

    LyricsVM {
        id: lyrics
        objectName: "lyricsModel"
        context: AppContext
        onFollow: index => panel.centre(index)
    }

    // Scrolls so that row `index` sits in the middle, as far as the lines reach.
    function centre(index) {
        // Lines that just replaced others are not placed yet.
        column.forceLayout();
        const row = rows.itemAt(index);
        if (!row) {
            return;
        }
        const target = column.y + row.y + row.height / 2 - scroller.height / 2;
        const end = Math.max(0, scroller.contentHeight - scroller.height);
        centring.stop();
        centring.to = Math.min(Math.max(target, 0), end);
        if (AppContext.animationsEnabled) {
            centring.start();
        } else {
            scroller.contentY = centring.to;
        }
    }

    BusyIndicator {
        objectName: "lyricsSpinner"
        anchors.centerIn: parent
        visible: lyrics.loading
        running: visible
    }

    EmptyState {
        objectName: "lyricsEmpty"
        anchors.fill: parent
        visible: !lyrics.loading && !lyrics.hasLines
        symbol: "quote.bubble"
        title: lyrics.emptyTitle
        message: lyrics.emptyMessage
        symbolColor: Qt.rgba(1, 1, 1, 0.5)
        messageColor: Qt.rgba(1, 1, 1, 0.65)
    }

    Flickable {
        id: scroller
        objectName: "lyricsLines"
        anchors.fill: parent
        visible: !lyrics.loading && lyrics.hasLines
        clip: true
        contentWidth: width
        contentHeight: column.height + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 18
            y: 18
            width: scroller.width - 2 * x
            spacing: 12
            Accessible.role: Accessible.List
            Accessible.name: "Paroles"

            Repeater {
                id: rows
                model: lyrics.lines

                delegate: Text {
                    id: line

                    required property int index
                    required property var modelData
                    readonly property bool current: index === lyrics.currentIndex

                    objectName: "lyricLine" + index
                    width: column.width
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 19
                    font.weight: Font.DemiBold
                    color: "white"
                    opacity: current ? 1 : lyrics.currentIndex >= 0 && index < lyrics.currentIndex ? 0.35 : 0.55
                    scale: current ? 1.03 : 1
                    // The current line grows to the right.
                    transformOrigin: Item.Left
                    // Read by its text; the line sung is the selected one. Pressing it seeks there,
                    // as a click does.
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.text
                    Accessible.selectable: true
                    Accessible.selected: current
                    Accessible.onPressAction: lyrics.seekToLine(line.index)

                    Behavior on opacity {
                        enabled: AppContext.animationsEnabled
                        NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
                    }
                    Behavior on scale {
                        enabled: AppContext.animationsEnabled
                        NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: lyrics.seekToLine(line.index)
                    }
                }
            }
        }
    }

    NumberAnimation {
        id: centring
        target: scroller
        property: "contentY"
        duration: 400
        easing.type: Easing.InOutQuad
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The play queue: every item, played, current and upcoming. A double click or "Lire maintenant"
// plays an item, "Retirer de la file" takes it out, a drag (or Alt+Up / Alt+Down on the selected
// row) moves it, the wheel and the touchpad scroll it. The popover's form has a header; the
// now-playing panel's (`embedded`) a footer with the count of what comes next. It lies over a
// page (in a popover, or in the now-playing panel's side column): the fence keeps the page's lists
// from taking over a drag that starts here.
GestureFence {
    id: queue
    objectName: "queueView"
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    property bool embedded: false

    QueueListModel {
        id: rows
        objectName: "queueRows"
        context: AppContext
    }

    component ClearButton: Button {
        objectName: "queueClearUpcoming"
        text: "Vider la suite"
        font.pixelSize: Typography.caption
        enabled: rows.upcomingCount > 0
        onClicked: rows.clearUpcoming()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            visible: !queue.embedded
            Layout.fillWidth: true
            Layout.margins: 12

            Label {
                text: "File d’attente"
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Item {
                Layout.fillWidth: true
            }
            ClearButton {}
        }
        Rectangle {
            visible: !queue.embedded
            Layout.fillWidth: true
            implicitHeight: 1
            color: queue.dark ? DarkPalette.separator : AppPalette.separator
        }
        EmptyState {
            objectName: "queueEmpty"
            symbolColor: queue.dark ? DarkPalette.tertiary : AppPalette.tertiary
            messageColor: queue.dark ? DarkPalette.secondary : AppPalette.secondary
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: rows.count === 0
            symbol: "list.bullet"
            title: "File d’attente vide"
            message: "Lancez un album ou une liste : ce qui suit apparaît ici."
        }
        ListView {
            id: list
            objectName: "queueList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: rows.count > 0
            clip: true
            // The wheel, the touchpad and the scroll bar scroll; a vertical drag on a row moves
            // the row (its pointer area keeps the drag from the list).
            model: rows
            currentIndex: -1
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}

            // Centres the current row: at once when the list shows, animated on each change of
            // item. A list not laid out yet (in a popover never opened) waits for its height.
            property bool centreWhenSized: false
            function showCurrent(animated) {
                if (rows.currentRow < 0)
                    return;
                if (height <= 0) {
                    centreWhenSized = true;
                    return;
                }
                scroll.stop();
                const from = contentY;
                positionViewAtIndex(rows.currentRow, ListView.Center);
                if (!animated || !AppContext.animationsEnabled)
                    return;
                scroll.to = contentY;
                contentY = from;
                scroll.start();
            }

            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }
            Component.onCompleted: showCurrent(false)
            onVisibleChanged: {
                if (visible)
                    showCurrent(false);
            }
            onHeightChanged: {
                if (centreWhenSized && height > 0) {
                    centreWhenSized = false;
                    showCurrent(false);
                }
            }
            Connections {
                target: rows
                function onCurrentItemIDChanged() {
                    list.showCurrent(true);
                }
            }

            Keys.onPressed: event => {
                if (!(event.modifiers & Qt.AltModifier) || currentIndex < 0)
                    return;
                const from = currentIndex;
                if (event.key === Qt.Key_Up && from > 0) {
                    rows.moveBy(from, -1);
                    currentIndex = from - 1;
                    event.accepted = true;
                } else if (event.key === Qt.Key_Down && from < count - 1) {
                    rows.moveBy(from, 1);
                    currentIndex = from + 1;
                    event.accepted = true;
                }
            }

            delegate: Item {
                id: row
                objectName: "queueRow"

                required property int index
                required property string title
                required property string artistName
                required property string artworkID
                required property string externalKey
                required property string durationText
                required property bool isCurrent
                required property bool isPast
                required property string marker

                width: ListView.view.width
                height: 46
                opacity: isPast ? 0.45 : 1
                z: pointer.dragging ? 1 : 0

                Rectangle {
                    anchors.fill: parent
                    visible: row.ListView.isCurrentItem
                    color: queue.dark ? DarkPalette.selection : AppPalette.selection
                }
                // Clicks, the menu, and the drag that moves the row by whole rows, dropped on release
                // where the row is drawn.
                MouseArea {
                    id: pointer
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    preventStealing: true

                    property real pressY: 0
                    property bool dragging: false
                    // Measured in the row, which the list carries along when it scrolls meanwhile.
                    readonly property real shift: dragging ? mouseY - pressY : 0

                    onPressed: mouse => pressY = mouse.y
                    onPositionChanged: mouse => {
                        const far = Math.abs(mouse.y - pressY) > Qt.styleHints.startDragDistance;
                        if (far && (mouse.buttons & Qt.LeftButton))
                            dragging = true;
                    }
                    onReleased: mouse => {
                        if (!dragging)
                            return;
                        dragging = false;
                        rows.moveBy(row.index, Math.round((mouse.y - pressY) / row.height));
                    }
                    onCanceled: dragging = false
                    onClicked: mouse => {
                        list.currentIndex = row.index;
                        list.forceActiveFocus();
                        if (mouse.button === Qt.RightButton)
                            rowMenu.openFor(row.index, row.isCurrent);
                    }
                    onDoubleClicked: mouse => {
                        if (mouse.button === Qt.LeftButton)
                            rows.play(row.index);
                    }
                }

                // What the row shows: it follows the pointer during a drag, lifted over the others.
                Item {
                    anchors.fill: parent
                    transform: Translate {
                        y: pointer.shift
                    }

                    Rectangle {
                        anchors.fill: parent
                        visible: pointer.dragging
                        radius: 6
                        color: queue.dark ? DarkPalette.window : AppPalette.window
                        border.color: queue.dark ? DarkPalette.separator : AppPalette.separator
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 9

                        ArtworkItem {
                            artworkID: row.artworkID
                            externalKey: row.externalKey
                            size: 34
                            cornerRadius: 4
                            symbol: "music.note"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1

                            Label {
                                objectName: "queueRowTitle"
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                color: row.isCurrent ? (queue.dark ? DarkPalette.accent : AppPalette.accent) : (queue.dark ? DarkPalette.text : AppPalette.text)
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.artistName
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.caption
                                color: queue.dark ? DarkPalette.secondary : AppPalette.secondary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        SymbolImage {
                            objectName: "queueRowMarker"
                            Layout.leftMargin: 4
                            visible: row.marker !== ""
                            name: row.marker
                            size: 12
                            color: row.isCurrent ? (queue.dark ? DarkPalette.accent : AppPalette.accent) : (queue.dark ? DarkPalette.tertiary : AppPalette.tertiary)
                            ToolTip.text: "Non téléchargé : sera passé hors ligne"
                            ToolTip.visible: markerHover.hovered && row.marker === "icloud.slash"

                            HoverHandler {
                                id: markerHover
                            }
                        }
                        Label {
                            text: row.durationText
                            font.pixelSize: Typography.caption
                            color: queue.dark ? DarkPalette.secondary : AppPalette.secondary
                        }
                    }
                }
            }
        }
        Rectangle {
            visible: queue.embedded && rows.count > 0
            Layout.fillWidth: true
            implicitHeight: 1
            color: queue.dark ? DarkPalette.separator : AppPalette.separator
        }
        RowLayout {
            visible: queue.embedded && rows.count > 0
            Layout.fillWidth: true
            Layout.margins: 10

            Label {
                objectName: "queueUpcoming"
                text: rows.upcomingCount + " à suivre"
                font.pixelSize: Typography.caption
                color: queue.dark ? DarkPalette.secondary : AppPalette.secondary
            }
            Item {
                Layout.fillWidth: true
            }
            ClearButton {}
        }
    }

    Menu {
        id: rowMenu
        objectName: "queueRowMenu"

        property int row: -1
        property bool current: false

        function openFor(at, isCurrent) {
            row = at;
            current = isCurrent;
            popup();
        }

        MenuItem {
            objectName: "queuePlayNow"
            text: "Lire maintenant"
            onTriggered: rows.play(rowMenu.row)
        }
        MenuItem {
            objectName: "queueRemove"
            text: "Retirer de la file"
            visible: !rowMenu.current
            height: visible ? implicitHeight : 0
            onTriggered: rows.remove(rowMenu.row)
            contentItem: Label {
                text: "Retirer de la file"
                color: queue.dark ? DarkPalette.destructive : AppPalette.destructive
                leftPadding: 8
            }
        }
    }
}

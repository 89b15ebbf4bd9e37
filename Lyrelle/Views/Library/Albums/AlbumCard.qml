import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// One album: its artwork with a play button while hovered and a badge when tracks of it are here,
// its title and artist below, and a ring while the keyboard is on it (`keyboardFocus`). A click
// opens the album, a secondary click its menu (`openMenu(true)`: at the artwork's centre, for the
// keyboard). `vm` answers open, play, menuFor and trigger for the
// album's row `index`.
Item {
    id: card
    objectName: "albumCard"

    property var vm
    property int index
    property real size: 160
    property string title
    property string subtitle
    property string artworkId
    property string badgeSymbol
    property string badgeHelp
    property string accessibleName
    property bool keyboardFocus
    readonly property bool hovering: hover.hovered

    width: size
    height: column.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: vm.open(index)

    HoverHandler {
        id: hover
    }
    TapHandler {
        objectName: "albumCardTap"
        onTapped: card.vm.open(card.index)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.openMenu(false)
    }

    function openMenu(atCard) {
        menu.openWith(vm.menuFor(index), atCard ? card : null, Qt.point(size / 2, size / 2));
    }

    Column {
        id: column
        width: card.size
        spacing: 6

        Item {
            width: card.size
            height: card.size

            Shadow {
                // Deeper while hovered.
                objectName: "albumShadow"
                cornerRadius: 8
                blur: card.hovering ? 12 : 6
                offset: card.hovering ? 6 : 3
                strength: card.hovering ? 0.28 : 0.14
                Behavior on strength {
                    enabled: AppContext.animationsEnabled
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutQuad
                    }
                }
            }
            FocusFrame {
                anchors.fill: parent
                anchors.margins: -4
                radius: 11
                shown: card.keyboardFocus
            }
            ArtworkItem {
                objectName: "albumArtwork"
                anchors.fill: parent
                artworkID: card.artworkId
                size: card.size
                cornerRadius: 8
                symbol: "square.stack"
            }
            Item {
                // The play button, made only while it shows: a grid builds many cards.
                id: playSlot
                objectName: "albumPlayButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                width: 38
                height: 38
                opacity: card.hovering ? 1 : 0
                scale: card.hovering ? 1 : 0.8
                visible: opacity > 0
                Behavior on opacity {
                    enabled: AppContext.animationsEnabled
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutQuad
                    }
                }
                Behavior on scale {
                    enabled: AppContext.animationsEnabled
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutQuad
                    }
                }

                Loader {
                    anchors.fill: parent
                    active: playSlot.visible
                    sourceComponent: RoundButton {
                        Accessible.name: "Lire " + card.title
                        background: Item {
                            Shadow {
                                cornerRadius: parent.width / 2
                                blur: 4
                                offset: 2
                                strength: 0.33
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: AppPalette.accent
                            }
                        }
                        contentItem: Item {
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "play.fill"
                                size: 15
                                color: "white"
                            }
                        }
                        onClicked: card.vm.play(card.index)
                    }
                }
            }
            SymbolImage {
                objectName: "albumBadge"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 7
                visible: card.badgeSymbol !== ""
                name: card.badgeSymbol
                size: 14
                color: "white"

                HoverHandler {
                    id: badgeHover
                }
                // Made on hover only, like the play button.
                Loader {
                    objectName: "albumBadgeHelp"
                    anchors.fill: parent
                    active: badgeHover.hovered
                    sourceComponent: ToolTip {
                        visible: true
                        text: card.badgeHelp
                    }
                }
            }
        }
        Text {
            objectName: "albumTitle"
            width: card.size
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.callout
            font.weight: Font.Medium
            color: AppPalette.text
        }
        Text {
            objectName: "albumSubtitle"
            width: card.size
            text: card.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.caption
            color: AppPalette.secondary
        }
    }

    AlbumMenu {
        id: menu
        onChosen: (entry, child) => card.vm.trigger(entry, child)
    }
}

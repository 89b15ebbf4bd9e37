import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The strip at the foot of the main window: what plays on the left (a click opens the now-playing
// panel, a right click the track's menu), the transport and the seek bar in the centre, the labels,
// the queue, the mini player and the volume on the right.
Rectangle {
    id: bar
    objectName: "playerBar"

    readonly property var player: AppContext.app.playback

    implicitHeight: row.implicitHeight + 18
    color: AppPalette.barMaterial

    PlayerBarVM {
        id: model
        objectName: "playerBarModel"
        context: AppContext
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppPalette.separator
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 14

        Item {
            objectName: "playerLeftBlock"
            Layout.minimumWidth: 180
            Layout.preferredWidth: 260
            Layout.maximumWidth: 300
            Layout.fillWidth: true
            implicitHeight: left.implicitHeight

            // Under the content: a click on the empty space of the block counts, the heart keeps its own.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        const entries = model.menu();
                        if (entries.length > 0)
                            trackMenu.openWith(entries, null, null);
                    } else
                        model.toggleNowPlaying();
                }
            }

            RowLayout {
                id: left
                anchors.fill: parent
                spacing: 10

                ArtworkItem {
                    objectName: "playerArtwork"
                    artworkID: model.artworkID
                    externalKey: model.externalKey
                    size: 46
                    cornerRadius: 5
                    symbol: "music.note"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        objectName: "playerTitle"
                        Layout.fillWidth: true
                        text: model.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.callout
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "playerSubtitle"
                        Layout.fillWidth: true
                        text: model.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: model.subtitleIsPlaceholder ? AppPalette.tertiary : AppPalette.secondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "playerMessage"
                        Layout.fillWidth: true
                        visible: bar.player.message !== ""
                        text: bar.player.message
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: AppPalette.orange
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                ToolButton {
                    objectName: "playerHeart"
                    visible: model.showHeart
                    flat: true
                    padding: 2
                    ToolTip.text: model.heartTooltip
                    ToolTip.visible: hovered
                    Accessible.name: "Favori"
                    onClicked: model.toggleFavorite()
                    contentItem: SymbolImage {
                        name: model.heartFilled ? "heart.fill" : "heart"
                        size: 16
                        color: model.heartFilled ? AppPalette.pink : AppPalette.secondary
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            Layout.alignment: Qt.AlignHCenter
            spacing: 3

            TransportButtons {
                objectName: "playerTransport"
                Layout.alignment: Qt.AlignHCenter
            }
            RowLayout {
                spacing: 8

                Label {
                    objectName: "playerElapsed"
                    Layout.preferredWidth: 40
                    horizontalAlignment: Text.AlignRight
                    text: PlayerControlRules.time(bar.player.position)
                    font.pixelSize: Typography.caption
                    color: AppPalette.secondary
                }
                SeekBar {
                    objectName: "playerSeekBar"
                    Layout.fillWidth: true
                    barHeight: 4
                }
                Label {
                    objectName: "playerDuration"
                    Layout.preferredWidth: 40
                    text: PlayerControlRules.time(bar.player.duration)
                    font.pixelSize: Typography.caption
                    color: AppPalette.secondary
                }
            }
        }

        RowLayout {
            Layout.minimumWidth: 240
            // As wide as its content (a layout would fill by default): the centre takes the rest.
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 12

            Item {
                Layout.fillWidth: true
            }
            ColumnLayout {
                spacing: 2

                QualityLabel {
                    objectName: "playerQuality"
                    Layout.alignment: Qt.AlignRight
                }
                SourceLabel {
                    objectName: "playerSource"
                    Layout.alignment: Qt.AlignRight
                }
            }
            CurrentDownloadButton {
                objectName: "playerDownload"
                visible: model.showHeart
                trackID: bar.player.currentTrackID
            }
            ToolButton {
                id: queueButton
                objectName: "playerQueueButton"
                flat: true
                padding: 2
                ToolTip.text: "File d’attente"
                ToolTip.visible: hovered
                Accessible.name: "File d’attente"
                onClicked: AppContext.app.showQueue = !AppContext.app.showQueue
                contentItem: SymbolImage {
                    name: "list.bullet"
                    size: 16
                    color: AppContext.app.showQueue ? AppPalette.accent : AppPalette.secondary
                }

                // Opened and closed by the flag, whoever sets it; a dismissal writes it back.
                Popup {
                    id: queuePopup
                    objectName: "queuePopover"
                    x: (queueButton.width - width) / 2
                    y: -height - 8
                    width: 360
                    height: 460
                    padding: 0
                    focus: true
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    onClosed: AppContext.app.showQueue = false

                    QueueView {
                        anchors.fill: parent
                    }
                }
                Connections {
                    target: AppContext.app
                    function onShowQueueChanged() {
                        if (AppContext.app.showQueue)
                            queuePopup.open();
                        else
                            queuePopup.close();
                    }
                }
                Component.onCompleted: if (AppContext.app.showQueue)
                    queuePopup.open()
            }
            ToolButton {
                objectName: "playerMiniButton"
                flat: true
                padding: 2
                ToolTip.text: "Mini-lecteur"
                ToolTip.visible: hovered
                Accessible.name: "Mini-lecteur"
                onClicked: AppContext.windows.open("mini")
                contentItem: SymbolImage {
                    name: "pip"
                    size: 16
                    color: AppPalette.secondary
                }
            }
            VolumeSlider {
                objectName: "playerVolume"
                sliderWidth: 90
            }
        }
    }

    TrackMenu {
        id: trackMenu
        onChosen: (entry, child) => model.trigger(entry, child)
    }
}

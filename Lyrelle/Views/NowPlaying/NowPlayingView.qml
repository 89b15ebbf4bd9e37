import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The full-window panel of the current track: its cover blurred behind everything, on the left the
// cover large with the titles, the seek bar, the transport and the volume, on the right the queue,
// the lyrics or the signal path, as last chosen. The columns are drawn dark whatever the desktop's
// scheme; the close button (and Escape) keeps the desktop's.
Item {
    id: panel
    objectName: "nowPlayingView"

    readonly property var player: AppContext.app.playback
    readonly property string side: NowPlayingRules.panelFromStored(AppContext.viewSettings.nowPlayingPanel)

    function close() {
        AppContext.app.showNowPlaying = false;
    }

    NowPlayingVM {
        id: model
        objectName: "nowPlayingModel"
        context: AppContext
    }

    // Nothing under the panel takes the pointer while it is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Item {
        id: backdrop
        objectName: "backdrop"
        anchors.fill: parent
        opacity: 0.75
        clip: true

        BackdropSourceVM {
            id: made
            objectName: "backdropSource"
            context: AppContext
            artworkID: model.artworkID
            externalKey: model.externalKey
            onSourceChanged: backdrop.crossFade()
        }

        // The cover that goes fades out while the new one fades in over it.
        function crossFade() {
            fade.stop();
            leaving.source = current.source;
            leaving.opacity = current.opacity;
            current.source = made.source;
            current.opacity = 0;
            if (AppContext.animationsEnabled) {
                fade.start();
            } else {
                current.opacity = 1;
                leaving.source = "";
            }
        }

        // The backdrops' own cache is emptied when a session closes; a copy kept by address here
        // could show one account's cover to the next.
        Image {
            id: leaving
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            cache: false
        }
        Image {
            id: current
            objectName: "backdropImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            cache: false
            Component.onCompleted: source = made.source
        }
        ParallelAnimation {
            id: fade
            NumberAnimation {
                target: current
                property: "opacity"
                to: 1
                duration: 800
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: leaving
                property: "opacity"
                to: 0
                duration: 800
                easing.type: Easing.InOutQuad
            }
            onFinished: leaving.source = ""
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.55)
            }
        }
    }

    // Outside the dark scheme: the desktop's material under the panel's white. Above the columns,
    // but first for Tab, as it is the first control at the top left.
    ToolButton {
        objectName: "nowPlayingClose"
        z: 1
        x: 16
        y: 40
        padding: 9
        flat: true
        ToolTip.text: "Fermer"
        ToolTip.visible: hovered
        Accessible.name: "Fermer la lecture en cours"
        onClicked: panel.close()
        background: Rectangle {
            radius: width / 2
            color: AppPalette.regularMaterial
            opacity: 0.35
        }
        contentItem: SymbolImage {
            name: "chevron.down"
            size: 15
            color: "white"
        }

        FocusFrame {
            anchors.fill: parent
            radius: width / 2
            shown: parent.visualFocus
        }
    }

    // The dark scheme for the controls of the style inside (the slider, the segments, the queue's
    // buttons and menu); the project's own pieces take `DarkPalette` as their colours. The texts
    // name their states: a colour set for all of them would hide a disabled control's faded text.
    Pane {
        objectName: "nowPlayingContent"
        anchors.fill: parent
        padding: 0
        background: null
        palette.window: DarkPalette.window
        palette.active.windowText: DarkPalette.text
        palette.inactive.windowText: DarkPalette.text
        palette.disabled.windowText: DarkPalette.disabledText
        palette.base: "#2a2a2c"
        palette.alternateBase: "#323234"
        palette.active.text: DarkPalette.text
        palette.inactive.text: DarkPalette.text
        palette.disabled.text: DarkPalette.disabledText
        palette.button: "#3a3a3c"
        palette.active.buttonText: DarkPalette.text
        palette.inactive.buttonText: DarkPalette.text
        palette.disabled.buttonText: DarkPalette.disabledText
        palette.brightText: DarkPalette.text
        palette.highlight: DarkPalette.accent
        palette.highlightedText: "white"
        palette.light: "#4a4a4c"
        palette.midlight: "#3e3e40"
        palette.mid: "#2c2c2e"
        palette.dark: "#1c1c1e"
        palette.shadow: "black"
        palette.toolTipBase: "#2c2c2e"
        palette.toolTipText: DarkPalette.text
        palette.placeholderText: DarkPalette.tertiary

        RowLayout {
            anchors.fill: parent
            spacing: 0

            ColumnLayout {
                id: left
                objectName: "nowPlayingLeft"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                Layout.topMargin: 36
                Layout.bottomMargin: 24
                spacing: 18

                Item {
                    Layout.minimumHeight: 10
                }
                Item {
                    id: artworkArea
                    objectName: "artworkArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 200

                    ArtworkItem {
                        objectName: "nowPlayingArtwork"
                        anchors.centerIn: parent
                        artworkID: model.artworkID
                        externalKey: model.externalKey
                        size: NowPlayingRules.artworkSide(artworkArea.width, artworkArea.height)
                        cornerRadius: 14
                        symbol: "music.note"
                        scale: panel.player.isPlaying ? 1 : 0.94
                        Behavior on scale {
                            enabled: AppContext.animationsEnabled
                            NumberAnimation {
                                duration: 500
                                easing.type: Easing.OutCubic
                            }
                        }

                        Shadow {
                            z: -1
                            cornerRadius: 14
                            blur: 15
                            offset: 16
                            strength: 0.45
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        objectName: "nowPlayingTitle"
                        Layout.fillWidth: true
                        text: model.title
                        textFormat: Text.PlainText
                        color: DarkPalette.text
                        font.pixelSize: 24
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    // A positioner centred by anchors: it follows its pieces' widths as the track
                    // changes, which a layout left it out of step with.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: artistRow.implicitHeight
                        visible: model.hasTrack

                        Row {
                            id: artistRow
                            objectName: "nowPlayingArtistRow"
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 5

                            // As wide as its text, up to half the column; a longer text is cut.
                            component TitleButton: ToolButton {
                                id: titleButton
                                flat: true
                                padding: 0
                                implicitWidth: contentItem.implicitWidth
                                implicitHeight: contentItem.implicitHeight
                                background: null
                                contentItem: Label {
                                    text: titleButton.text
                                    textFormat: Text.PlainText
                                    color: Qt.rgba(1, 1, 1, 0.75)
                                    font.pixelSize: Typography.title3
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }

                                FocusFrame {
                                    anchors.fill: parent
                                    anchors.margins: -3
                                    shown: titleButton.visualFocus
                                }
                            }

                            TitleButton {
                                objectName: "nowPlayingArtist"
                                width: Math.min(implicitWidth, (left.width - 30) / 2)
                                text: model.artistName
                                onClicked: model.openArtist()
                            }
                            Label {
                                objectName: "nowPlayingAlbumDash"
                                visible: model.albumTitle !== ""
                                text: "—"
                                color: Qt.rgba(1, 1, 1, 0.75)
                                font.pixelSize: Typography.title3
                            }
                            TitleButton {
                                objectName: "nowPlayingAlbum"
                                width: Math.min(implicitWidth, (left.width - 30) / 2)
                                visible: model.albumTitle !== ""
                                text: model.albumTitle
                                onClicked: model.openAlbum()
                            }
                        }
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: 520
                    spacing: 4

                    SeekBar {
                        objectName: "nowPlayingSeekBar"
                        Layout.fillWidth: true
                        barHeight: 5
                        dark: true
                    }
                    RowLayout {
                        Layout.fillWidth: true

                        Label {
                            objectName: "nowPlayingElapsed"
                            text: PlayerControlRules.time(panel.player.position)
                            font.pixelSize: Typography.caption
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            spacing: 8

                            QualityLabel {
                                objectName: "nowPlayingQuality"
                                dark: true
                            }
                            SourceLabel {
                                objectName: "nowPlayingSource"
                                dark: true
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "nowPlayingRemaining"
                            text: NowPlayingRules.remainingText(panel.player.duration, panel.player.position)
                            font.pixelSize: Typography.caption
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                }
                TransportButtons {
                    objectName: "nowPlayingTransport"
                    Layout.alignment: Qt.AlignHCenter
                    large: true
                    dark: true
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 18

                    CurrentDownloadButton {
                        objectName: "nowPlayingDownload"
                        Layout.alignment: Qt.AlignVCenter
                        visible: model.showDownload
                        trackID: panel.player.currentTrackID
                        dark: true
                    }
                    VolumeSlider {
                        objectName: "nowPlayingVolume"
                        Layout.alignment: Qt.AlignVCenter
                        sliderWidth: 160
                        dark: true
                    }
                }
                Label {
                    objectName: "nowPlayingMessage"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: left.width
                    visible: panel.player.message !== ""
                    text: panel.player.message
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.callout
                    color: DarkPalette.orange
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Item {
                    Layout.minimumHeight: 10
                }
            }

            Rectangle {
                objectName: "nowPlayingSide"
                Layout.preferredWidth: 380
                Layout.fillHeight: true
                color: Qt.rgba(0.11, 0.11, 0.12, 0.55)

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    TabBar {
                        objectName: "sidePicker"
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.topMargin: 34
                        Layout.bottomMargin: 10
                        currentIndex: ["queue", "lyrics", "info"].indexOf(panel.side)

                        component SideButton: TabButton {
                            id: sideButton

                            property string value
                            onClicked: AppContext.viewSettings.nowPlayingPanel = value

                            // The style draws no focus on a segment.
                            FocusFrame {
                                anchors.fill: parent
                                shown: sideButton.visualFocus
                            }
                        }

                        SideButton {
                            objectName: "sideQueue"
                            text: "File d’attente"
                            value: "queue"
                        }
                        SideButton {
                            objectName: "sideLyrics"
                            text: "Paroles"
                            value: "lyrics"
                        }
                        SideButton {
                            objectName: "sideInfo"
                            text: "Audio"
                            value: "info"
                        }
                    }
                    // Made again on each choice, so that the lyrics start afresh each time.
                    Loader {
                        id: sidePanel
                        objectName: "sidePanel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }

    Component {
        id: queue
        QueueView {
            embedded: true
            dark: true
        }
    }

    function showSide() {
        sidePanel.sourceComponent = undefined;
        sidePanel.source = "";
        if (side === "lyrics")
            sidePanel.source = Qt.resolvedUrl("LyricsPanel.qml");
        else if (side === "info")
            sidePanel.source = Qt.resolvedUrl("SignalPathPanel.qml");
        else
            sidePanel.sourceComponent = queue;
    }
    onSideChanged: showSide()
    Component.onCompleted: showSide()

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: panel.visible
        onActivated: panel.close()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The mini player's content: the current track's artwork, title and artist, the times around the
// seek bar, the transport and the volume, acting on the same player as the main window.
Rectangle {
    id: mini
    objectName: "miniPlayerView"

    readonly property var player: AppContext.app.playback

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 36
    color: AppPalette.regularMaterial

    PlayerBarVM {
        id: model
        objectName: "miniPlayerModel"
        context: AppContext
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 10

        ArtworkItem {
            objectName: "miniArtwork"
            Layout.alignment: Qt.AlignHCenter
            artworkID: model.artworkID
            externalKey: model.externalKey
            size: 220
            cornerRadius: 10
            symbol: "music.note"

            Shadow {
                z: -1
                cornerRadius: 10
                blur: 10
                offset: 5
                strength: 0.25
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "miniTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: model.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "miniArtist"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: model.artistLine
                textFormat: Text.PlainText
                font.pixelSize: Typography.callout
                color: AppPalette.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: PlayerControlRules.time(mini.player.position)
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
            }
            SeekBar {
                objectName: "miniSeekBar"
                Layout.fillWidth: true
                barHeight: 4
            }
            Label {
                text: PlayerControlRules.time(mini.player.duration)
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
            }
        }
        TransportButtons {
            objectName: "miniTransport"
            Layout.alignment: Qt.AlignHCenter
        }
        VolumeSlider {
            objectName: "miniVolume"
            Layout.alignment: Qt.AlignHCenter
            sliderWidth: 140
        }
    }
}

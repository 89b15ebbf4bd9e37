import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The player's controls in a plain row, until the bar's own layout comes.
Pane {
    id: player
    objectName: "playerBar"

    readonly property real volume: AppContext.settings.volume
    readonly property var playback: AppContext.app.playback

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 14

        TransportButtons {
            objectName: "playerTransport"
        }
        SeekBar {
            objectName: "playerSeekBar"
            Layout.fillWidth: true
        }
        SourceLabel {
            objectName: "playerSource"
        }
        QualityLabel {
            objectName: "playerQuality"
        }
        // Not for a file opened from disk.
        CurrentDownloadButton {
            objectName: "playerDownload"
            visible: player.playback.hasTrack && !player.playback.isExternalFile
            trackID: player.playback.currentTrackID
        }
        VolumeSlider {
            objectName: "playerVolume"
        }
    }
}

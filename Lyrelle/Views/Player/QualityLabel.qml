import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The current track's format and quality: the catalogue's until the decoder has opened it, then
// what it decoded.
Label {
    visible: text !== ""
    text: labels.quality
    font.pixelSize: Typography.caption
    color: AppPalette.secondary

    TrackLabels {
        id: labels
        context: AppContext
    }
}

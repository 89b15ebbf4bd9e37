import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The current track's format and quality: the catalogue's until the decoder has opened it, then
// what it decoded.
Label {
    id: quality
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    visible: text !== ""
    text: labels.quality
    textFormat: Text.PlainText
    font.pixelSize: Typography.caption
    color: quality.dark ? DarkPalette.secondary : AppPalette.secondary

    TrackLabelsVM {
        id: labels
        context: AppContext
    }
}

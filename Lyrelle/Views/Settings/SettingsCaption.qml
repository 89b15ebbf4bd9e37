import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The note below the control it explains: caption size, secondary colour, wrapped.
Label {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    font.pixelSize: Typography.caption
    color: AppPalette.secondary
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// Where the current track plays from; nothing while nothing is loaded.
RowLayout {
    id: source
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    spacing: 3
    visible: labels.sourceTitle !== ""

    TrackLabelsVM {
        id: labels
        context: AppContext
    }
    SymbolImage {
        objectName: "sourceSymbol"
        name: labels.sourceSymbol
        size: Typography.caption
        color: source.dark ? DarkPalette.secondary : AppPalette.secondary
    }
    Label {
        objectName: "sourceTitle"
        text: labels.sourceTitle
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption
        color: source.dark ? DarkPalette.secondary : AppPalette.secondary
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// Where the current track plays from; nothing while nothing is loaded.
RowLayout {
    spacing: 3
    visible: labels.sourceTitle !== ""

    TrackLabels {
        id: labels
        context: AppContext
    }
    SymbolImage {
        objectName: "sourceSymbol"
        name: labels.sourceSymbol
        size: Typography.caption
        color: AppPalette.secondary
    }
    Label {
        objectName: "sourceTitle"
        text: labels.sourceTitle
        font.pixelSize: Typography.caption
        color: AppPalette.secondary
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// A bold section title with an optional trailing link button (shown with both a title and an action).
RowLayout {
    id: header

    property string title
    property string trailing
    property var action: null

    Label {
        Layout.alignment: Qt.AlignBaseline
        text: header.title
        font.pixelSize: Typography.title2
        font.bold: true
    }
    Item {
        Layout.fillWidth: true
    }
    Button {
        objectName: "sectionAction"
        Layout.alignment: Qt.AlignBaseline
        visible: header.trailing !== "" && header.action !== null
        flat: true
        text: header.trailing
        font.pixelSize: Typography.callout
        palette.buttonText: AppPalette.accent
        onClicked: header.action()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// A section of a settings form: its plain-text header, if it has a title, above a rounded group
// holding its rows.
ColumnLayout {
    id: section

    property string title
    default property alias rows: group.data

    spacing: 6

    Label {
        Layout.leftMargin: 4
        visible: text !== ""
        text: section.title
        font.pixelSize: Typography.headline
        font.weight: Font.DemiBold
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: group.implicitHeight + 24
        radius: 8
        color: AppPalette.regularMaterial
        border.color: AppPalette.separator
        border.width: 1

        ColumnLayout {
            id: group
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// A labelled row of a settings form: the label, then the value at the trailing edge.
RowLayout {
    id: row

    property string label
    property string value

    Label {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
    }
    Label {
        objectName: row.objectName + "Value"
        text: row.value
        textFormat: Text.PlainText
        color: AppPalette.secondary
    }
}

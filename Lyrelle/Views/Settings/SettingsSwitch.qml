import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// A settings row: its text, then a switch at the trailing edge. `toggled` reports the user's
// flips; `checked` follows what it is bound to.
RowLayout {
    id: row

    property string text
    property bool checked
    signal toggled(bool checked)

    Label {
        Layout.fillWidth: true
        text: row.text
        elide: Text.ElideRight
        opacity: row.enabled ? 1 : 0.5
    }
    Switch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        onToggled: row.toggled(checked)
        Accessible.name: row.text
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// One column of the equaliser: its gain as text, its slider and its label. Assistive technologies
// and the keyboard see one slider named "Bande <label>" that moves by whole decibels.
ColumnLayout {
    id: column

    required property int index
    required property string label
    required property real gain
    required property string gainText
    required property string accessibleName
    required property string spokenGain
    required property EqualiserModel equaliser

    objectName: "eqColumn" + index
    spacing: 4
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: accessibleName
    Accessible.description: spokenGain
    Accessible.onIncreaseAction: equaliser.adjust(index, 1)
    Accessible.onDecreaseAction: equaliser.adjust(index, -1)
    Keys.onUpPressed: equaliser.adjust(index, 1)
    Keys.onDownPressed: equaliser.adjust(index, -1)

    // The gain's text sits in a box of its own, so that a new width of the text (at every step of a
    // drag) lays out neither the column nor the row of sliders.
    Item {
        Layout.fillWidth: true
        implicitHeight: gainText.implicitHeight

        Label {
            id: gainText
            objectName: "gainText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: column.gainText
            font.pixelSize: 9
            color: AppPalette.secondary
            // Named once, so that each new text is not announced as a new name to assistive
            // technologies, which do not see it anyway.
            Accessible.name: ""
            Accessible.ignored: true
        }
    }
    VerticalSlider {
        objectName: "slider"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 22
        Layout.preferredHeight: 96
        value: column.gain
        onMoved: value => column.equaliser.setGain(column.index, value)
        Accessible.ignored: true

        FocusFrame {
            anchors.fill: parent
            anchors.margins: -2
            shown: column.activeFocus
        }
    }
    Label {
        objectName: "label"
        Layout.alignment: Qt.AlignHCenter
        text: column.label
        font.pixelSize: 9
        color: AppPalette.secondary
        maximumLineCount: 1
        Accessible.ignored: true
    }
}

import QtQuick
import Lyrelle.Views

// One column of the equaliser as the keyboard and assistive technologies see it: one slider named
// "Bande <label>" that moves by whole decibels.
EqualiserColumnItem {
    id: column

    required index

    objectName: "eqColumn" + index
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: "Bande " + label
    Accessible.description: spokenGain
    Accessible.onIncreaseAction: equaliser.adjust(index, 1)
    Accessible.onDecreaseAction: equaliser.adjust(index, -1)
    Keys.onUpPressed: equaliser.adjust(index, 1)
    Keys.onDownPressed: equaliser.adjust(index, -1)

    FocusFrame {
        x: column.sliderRect.x - 2
        y: column.sliderRect.y - 2
        width: column.sliderRect.width + 4
        height: column.sliderRect.height + 4
        shown: column.activeFocus
    }
}

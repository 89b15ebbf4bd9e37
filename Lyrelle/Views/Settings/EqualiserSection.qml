import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The equaliser section's rows: its switch, the preamp and the ten bands, and the presets.
ColumnLayout {
    spacing: 10

    EqualiserModel {
        id: equaliserModel
        context: AppContext
    }

    SettingsSwitch {
        objectName: "eqEnabled"
        Layout.fillWidth: true
        text: "Activer l’égaliseur"
        checked: AppContext.settings.eqEnabled
        enabled: equaliserModel.switchEnabled
        onToggled: checked => AppContext.settings.eqEnabled = checked
    }
    RowLayout {
        objectName: "eqSliders"
        Layout.alignment: Qt.AlignHCenter
        spacing: 10
        enabled: equaliserModel.controlsEnabled
        opacity: equaliserModel.sliderRowOpacity

        Repeater {
            model: equaliserModel

            RowLayout {
                id: place

                required property int index
                required property string label
                required property real gain
                required property string gainText
                required property string accessibleName
                required property string spokenGain

                Layout.alignment: Qt.AlignBottom
                spacing: 10

                EqualiserColumn {
                    Layout.alignment: Qt.AlignBottom
                    index: place.index
                    label: place.label
                    gain: place.gain
                    gainText: place.gainText
                    accessibleName: place.accessibleName
                    spokenGain: place.spokenGain
                    equaliser: equaliserModel
                }
                // The preamp stands apart from the bands.
                Rectangle {
                    visible: place.index === 0
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 110
                    color: AppPalette.separator
                }
            }
        }
    }
    RowLayout {
        objectName: "eqPresets"
        enabled: equaliserModel.controlsEnabled

        Label {
            text: "Préréglages"
            color: AppPalette.secondary
        }
        Repeater {
            model: equaliserModel.presets

            Button {
                required property int index
                required property string modelData

                objectName: "preset" + modelData
                text: modelData
                font.pixelSize: Typography.callout
                padding: 4
                onClicked: equaliserModel.applyPreset(index)
            }
        }
    }
}

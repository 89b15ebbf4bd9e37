import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The equaliser section's rows: its switch, the preamp and the ten bands, and the presets.
ColumnLayout {
    spacing: 10

    EqualiserVM {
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
            model: equaliserModel.columnCount

            EqualiserColumn {
                id: band

                Layout.alignment: Qt.AlignBottom
                // The preamp stands apart from the bands, past a divider between two spacings.
                Layout.rightMargin: index === 0 ? 1 + 10 : 0
                equaliser: equaliserModel

                Rectangle {
                    visible: band.index === 0
                    x: band.width + 10
                    anchors.bottom: parent.bottom
                    width: 1
                    height: 110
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

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The speaker and the slider of the volume setting; a click on the speaker mutes, or brings back
// the default level. The player follows every change of the setting (PlaybackModel).
RowLayout {
    id: volume
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    property real sliderWidth: 90

    readonly property var settings: AppContext.settings

    spacing: 5

    Item {
        objectName: "volumeIcon"
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        Accessible.ignored: true

        SymbolImage {
            objectName: "volumeSymbol"
            anchors.centerIn: parent
            size: 11
            name: PlayerControlRules.volumeSymbol(volume.settings.volume)
            color: volume.dark ? DarkPalette.secondary : AppPalette.secondary
        }
        TapHandler {
            onTapped: volume.settings.volume = PlayerControlRules.toggledMute(volume.settings.volume)
        }
    }
    Slider {
        objectName: "volumeSlider"
        Layout.preferredWidth: volume.sliderWidth
        from: 0
        to: 1
        stepSize: 0
        live: true
        value: volume.settings.volume
        Accessible.name: "Volume"
        onMoved: volume.settings.volume = value
    }
}

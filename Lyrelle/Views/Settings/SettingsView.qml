import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The settings window's content: five tabs in a fixed order, opening on "Audio". Each page keeps
// its state while the window's content lives.
ColumnLayout {
    objectName: "settingsView"
    spacing: 0

    TabBar {
        id: tabs
        objectName: "settingsTabs"
        Layout.fillWidth: true

        Repeater {
            model: [
                { title: "Audio", symbol: "hifispeaker" },
                { title: "Téléchargements", symbol: "arrow.down.circle" },
                { title: "Stockage", symbol: "internaldrive" },
                { title: "Raccourcis", symbol: "keyboard" },
                { title: "Compte", symbol: "person.crop.circle" }
            ]

            TabButton {
                required property var modelData

                objectName: "tab" + modelData.title
                text: modelData.title
                display: AbstractButton.TextUnderIcon
                icon.source: "image://symbol/" + modelData.symbol + "?color="
                             + (checked ? AppPalette.accent : AppPalette.secondary).toString().substring(1)
                icon.width: 20
                icon.height: 20
                icon.color: "transparent"
            }
        }
    }
    StackLayout {
        objectName: "settingsPages"
        Layout.fillWidth: true
        Layout.fillHeight: true
        currentIndex: tabs.currentIndex

        AudioSettings {}
        DownloadSettings {}
        StorageSettings {}
        ShortcutSettings {}
        AccountSettings {}
    }
}

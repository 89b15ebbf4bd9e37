import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The settings window's content: the tabs SettingsTabs lists, in its order, opening on the first
// ("Audio"). Each page keeps its state while the window's content lives. Ctrl+Tab and Ctrl+Shift+Tab
// go round the tabs, and a control that takes the keyboard scrolls into view. `closeRequested` asks
// the window to close (Escape or Ctrl+W where no popup or control takes the key).
ColumnLayout {
    id: view
    objectName: "settingsView"
    spacing: 0

    signal closeRequested

    // Shows the tab `steps` away, round the ends, with the keys on its button.
    function turnTabs(steps) {
        const next = (tabs.currentIndex + steps + tabs.count) % tabs.count;
        // The keys first: a tab bar that has them hands them to its new tab for no reason that
        // shows a focus mark.
        tabs.itemAt(next).forceActiveFocus(Qt.TabFocusReason);
        tabs.currentIndex = next;
    }

    FocusInView {
        scope: view
    }
    // Shortcuts of an item, not of the window: an open popup or dialog takes the key first.
    Shortcut {
        sequences: ["Esc", "Ctrl+W"]
        onActivated: view.closeRequested()
    }
    Shortcut {
        sequence: "Ctrl+Tab"
        onActivated: view.turnTabs(1)
    }
    // Shift+Tab arrives as Backtab, which the shortcut matches as Shift+Tab.
    Shortcut {
        sequence: "Ctrl+Shift+Tab"
        onActivated: view.turnTabs(-1)
    }

    TabBar {
        id: tabs
        objectName: "settingsTabs"
        Layout.fillWidth: true

        Repeater {
            model: SettingsTabs.tabs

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

                // The style draws no focus on a tab.
                FocusFrame {
                    anchors.fill: parent
                    anchors.margins: 2
                    shown: parent.visualFocus
                }
            }
        }
    }
    StackLayout {
        objectName: "settingsPages"
        Layout.fillWidth: true
        Layout.fillHeight: true
        currentIndex: tabs.currentIndex

        Repeater {
            model: SettingsTabs.tabs

            Loader {
                required property var modelData

                source: modelData.page
            }
        }
    }
}

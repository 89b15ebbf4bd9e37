import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The "Raccourcis" tab: each keyboard command with its shortcut, which a click records anew, and a
// button that takes it back to its default. The recording ends when the page leaves the screen.
ScrollView {
    id: page

    // On screen: the current tab of a shown window.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible

    objectName: "shortcutSettings"
    contentWidth: availableWidth
    onShownChanged: {
        if (!shown)
            recorder.stop()
    }

    ShortcutRecorderVM {
        id: recorder
        objectName: "shortcutRecorder"
        context: AppContext
    }
    ShortcutListModel {
        id: commands
        context: AppContext
    }

    ColumnLayout {
        width: page.availableWidth - 40
        x: 20
        spacing: 8

        Item {
            Layout.preferredHeight: 12
        }
        SettingsSection {
            Layout.fillWidth: true

            Repeater {
                model: commands

                RowLayout {
                    id: row

                    required property string command
                    required property string title
                    required property string shortcutText
                    required property bool custom
                    readonly property bool recording: recorder.recording === command

                    objectName: "shortcutRow:" + command
                    Layout.fillWidth: true
                    spacing: 6

                    Label {
                        Layout.fillWidth: true
                        text: row.title
                        elide: Text.ElideRight
                    }
                    Button {
                        objectName: "shortcutButton"
                        Layout.minimumWidth: 130
                        text: row.recording ? "Tapez le raccourci…" : row.shortcutText
                        onClicked: recorder.start(row.command)
                        Accessible.name: row.title

                        contentItem: Label {
                            text: parent.text
                            color: row.recording ? AppPalette.accent : AppPalette.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    Button {
                        id: reset

                        objectName: "resetButton"
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        padding: 0
                        flat: true
                        enabled: row.custom
                        onClicked: recorder.reset(row.command)
                        ToolTip.text: "Rétablir le raccourci d’origine"
                        ToolTip.visible: hovered
                        Accessible.name: "Rétablir le raccourci d’origine"

                        contentItem: Item {
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "arrow.uturn.backward"
                                size: 14
                                color: AppPalette.secondary
                                opacity: reset.enabled ? 1 : 0.4
                            }
                        }
                    }
                }
            }
        }
        SettingsCaption {
            objectName: "shortcutsFooter"
            text: "Cliquez sur un raccourci puis tapez la nouvelle combinaison (Échap pour annuler). Les touches multimédias du clavier et des casques fonctionnent toujours, sans réglage."
        }
        Item {
            Layout.preferredHeight: 8
        }
    }
}

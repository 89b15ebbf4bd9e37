import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The "Audio" tab: output, fidelity, crossfade and equaliser. Every control writes its setting at
// once; the view model pushes what the engine needs. Each time the page shows, the device list is
// read afresh.
ScrollView {
    id: page

    // On screen: the current tab of a shown window.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible

    objectName: "audioSettings"
    contentWidth: availableWidth
    onShownChanged: {
        if (shown)
            vm.refreshDevices()
    }

    AudioSettingsVM {
        id: vm
        context: AppContext
    }

    ColumnLayout {
        width: page.availableWidth - 40
        x: 20
        spacing: 18

        Item {
            Layout.preferredHeight: 2
        }
        SettingsSection {
            title: "Sortie"
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Périphérique"
                }
                ComboBox {
                    id: picker
                    objectName: "outputPicker"
                    Layout.preferredWidth: 330
                    model: vm.outputs
                    textRole: "text"
                    currentIndex: vm.chosenOutput
                    onActivated: index => vm.chooseOutput(index)
                    // A long device name is cut at its end on screen, whole for screen readers and
                    // in the tooltip.
                    Accessible.name: "Périphérique, " + displayText
                    ToolTip.text: displayText
                    ToolTip.visible: pickerHover.hovered && shownOutput.truncated

                    contentItem: Label {
                        id: shownOutput
                        leftPadding: 4 - picker.padding
                        rightPadding: 4 - picker.padding
                        text: picker.displayText
                        textFormat: Text.PlainText
                        color: picker.palette.buttonText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    HoverHandler {
                        id: pickerHover
                    }

                    delegate: ItemDelegate {
                        required property int index
                        required property var model

                        width: ListView.view ? ListView.view.width : implicitWidth
                        height: model.divider ? 9 : implicitHeight
                        text: model.divider ? "" : model.text
                        enabled: !model.divider
                        highlighted: picker.highlightedIndex === index

                        Rectangle {
                            visible: parent.model.divider
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            width: parent.width - 16
                            height: 1
                            color: AppPalette.separator
                        }
                    }
                }
            }
            SettingsValueRow {
                objectName: "currentRate"
                Layout.fillWidth: true
                visible: vm.hasCurrentDevice
                label: "Fréquence actuelle"
                value: vm.currentRate
            }
            SettingsValueRow {
                objectName: "offeredRates"
                Layout.fillWidth: true
                visible: vm.hasCurrentDevice
                label: "Fréquences offertes"
                value: vm.offeredRates
            }
            SettingsSwitch {
                objectName: "matchSampleRate"
                Layout.fillWidth: true
                text: "Adapter la fréquence du périphérique à celle du titre"
                checked: AppContext.settings.matchSampleRate
                onToggled: checked => AppContext.settings.matchSampleRate = checked
            }
            SettingsCaption {
                text: "Quand le périphérique l’offre, sa fréquence est réglée sur celle du fichier (44,1 kHz, 96 kHz…), ce qui évite la conversion par Linux. Le réglage vaut pour tout l’ordinateur tant que le titre joue."
            }
        }
        SettingsSection {
            title: "Fidélité"
            Layout.fillWidth: true

            SettingsSwitch {
                objectName: "directMode"
                Layout.fillWidth: true
                text: "Mode direct (aucun traitement)"
                checked: AppContext.settings.directMode
                onToggled: checked => AppContext.settings.directMode = checked
            }
            SettingsCaption {
                text: "Désactive l’égaliseur, la normalisation et le fondu : les échantillons décodés vont au mélangeur de PipeWire tels quels. Les fichiers ne sont jamais transcodés. L’app n’annonce pas de lecture « bit-perfect » : ce que reçoit le périphérique dépend aussi de Linux."
            }
            SettingsSwitch {
                objectName: "normalize"
                Layout.fillWidth: true
                text: "Normaliser le volume entre les titres"
                enabled: vm.processingEnabled
                checked: AppContext.settings.normalize
                onToggled: checked => AppContext.settings.normalize = checked
            }
            SettingsCaption {
                text: "Niveau mesuré selon ITU-R BS.1770 sur les fichiers téléchargés, cible −14 LUFS, sans jamais dépasser la crête du titre. Un titre pas encore mesuré joue à son niveau d’origine."
            }
        }
        SettingsSection {
            title: "Enchaînement"
            Layout.fillWidth: true

            RowLayout {
                objectName: "crossfadeRow"
                Layout.fillWidth: true
                enabled: vm.processingEnabled

                Label {
                    Layout.fillWidth: true
                    text: "Fondu enchaîné"
                    opacity: parent.enabled ? 1 : 0.5
                }
                Slider {
                    objectName: "crossfade"
                    Layout.preferredWidth: 220
                    from: 0
                    to: 12
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: AppContext.settings.crossfade
                    onMoved: AppContext.settings.crossfade = value
                    Accessible.name: "Fondu enchaîné"
                }
                Label {
                    objectName: "crossfadeText"
                    Layout.preferredWidth: 50
                    horizontalAlignment: Text.AlignRight
                    text: vm.crossfadeText
                }
            }
            SettingsCaption {
                text: "Sans fondu, chaque titre démarre sur l’échantillon exact où le précédent se termine (albums live, enchaînés). Les MP3 gardent le court silence propre à leur encodage."
            }
        }
        SettingsSection {
            title: "Égaliseur"
            Layout.fillWidth: true

            EqualiserSection {
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.preferredHeight: 8
        }
    }
}

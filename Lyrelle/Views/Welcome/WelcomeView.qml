import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The signed-out screen: the two ways of signing in, the pairing code while a browser approval is
// pending, the last sign-in error and the configured server.
Item {
    id: page
    objectName: "welcomeView"

    WelcomeVM {
        id: vm
        context: AppContext
    }

    // The passkey button is the default action.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: vm.state === "idle"
        onActivated: vm.startPasskey()
    }

    // From the accent colour at 22 % at the top to clear at the centre.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.22)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, page.width - 80)
        spacing: 22

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 112
            Layout.preferredHeight: 112

            // Under the round icon, inside its frame.
            Item {
                anchors.centerIn: parent
                width: 104
                height: 104

                Shadow {
                    cornerRadius: 52
                    blur: 14
                    offset: 8
                    strength: 0.25
                }
            }
            SymbolImage {
                objectName: "appIcon"
                name: "app.icon"
                size: 112
                color: AppPalette.accent
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Lyrelle"
                font.pixelSize: 34
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 520
                text: "Votre musique, depuis votre cluster — et sur cet ordinateur, même sans Internet."
                font.pixelSize: Typography.title3
                color: AppPalette.secondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        ColumnLayout {
            objectName: "signInButtons"
            Layout.alignment: Qt.AlignHCenter
            visible: vm.state !== "waiting"
            spacing: 10

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                enabled: vm.state === "idle"
                spacing: 10

                Button {
                    objectName: "passkeyButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 300
                    topPadding: 10
                    bottomPadding: 10
                    text: "Se connecter avec une clé d’accès"
                    // Not read back from the palette: writing it re-evaluates whatever reads it, a loop.
                    readonly property color labelColor: enabled ? "white" : AppPalette.tertiary
                    icon.source: "image://symbol/person.badge.key.fill"
                    icon.color: labelColor
                    // Prominent: filled with the accent colour (Fusion only outlines a highlighted button).
                    palette.button: enabled ? AppPalette.accent : AppPalette.window
                    palette.buttonText: labelColor
                    onClicked: vm.startPasskey()
                }
                Button {
                    objectName: "browserButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 300
                    topPadding: 10
                    bottomPadding: 10
                    text: "Associer avec le navigateur"
                    icon.source: "image://symbol/safari"
                    icon.color: AppPalette.text
                    onClicked: vm.startBrowser()
                }
            }
            BusyIndicator {
                objectName: "signInSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                visible: vm.state === "signingIn"
                running: visible
            }

            // What the security key needs, and a way out: no system sheet exists to cancel it.
            ColumnLayout {
                objectName: "passkeyPanel"
                Layout.alignment: Qt.AlignHCenter
                visible: vm.state === "signingIn"
                spacing: 8

                Label {
                    objectName: "passkeyPrompt"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    visible: text !== ""
                    text: vm.passkeyPrompt
                    font.pixelSize: Typography.callout
                    color: AppPalette.secondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                TextField {
                    id: pin
                    objectName: "pinField"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 200
                    visible: vm.asksPin
                    echoMode: TextInput.Password
                    placeholderText: "Code PIN"
                    onVisibleChanged: if (visible) forceActiveFocus()
                    onAccepted: {
                        vm.enterPin(text)
                        text = ""
                    }
                }
                Repeater {
                    model: vm.accounts
                    Button {
                        required property string modelData
                        required property int index
                        objectName: "account" + index
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 300
                        text: modelData
                        onClicked: vm.chooseAccount(index)
                    }
                }
                Button {
                    objectName: "cancelSignIn"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Annuler"
                    onClicked: vm.cancelSignIn()
                }
            }
        }

        Rectangle {
            objectName: "pairingPanel"
            Layout.alignment: Qt.AlignHCenter
            visible: vm.state === "waiting"
            implicitWidth: pairing.implicitWidth + 44
            implicitHeight: pairing.implicitHeight + 44
            radius: 16
            color: AppPalette.regularMaterial

            ColumnLayout {
                id: pairing
                anchors.centerIn: parent
                spacing: 12

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Approuvez cet ordinateur dans votre navigateur"
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: code.implicitWidth + 44
                    implicitHeight: code.implicitHeight + 20
                    radius: 12
                    color: AppPalette.quaternary

                    TextEdit {
                        id: code
                        objectName: "pairingCode"
                        anchors.centerIn: parent
                        text: vm.userCode
                        readOnly: true
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        selectByKeyboard: true
                        color: AppPalette.text
                        selectionColor: AppPalette.accent
                        font.family: "monospace"
                        font.pixelSize: 38
                        font.bold: true
                        font.letterSpacing: 4
                        // A double click takes the whole code, hyphen included, not one word of it.
                        TapHandler {
                            onDoubleTapped: Qt.callLater(code.selectAll)
                        }
                    }
                }
                Label {
                    objectName: "pairingText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    text: vm.pairingText
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.callout
                    color: AppPalette.secondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    BusyIndicator {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        running: vm.state === "waiting"
                    }
                    Label {
                        text: "En attente de votre approbation…"
                        font.pixelSize: Typography.callout
                        color: AppPalette.secondary
                    }
                }
                // A page address that may not open is only shown, for the user to copy.
                TextEdit {
                    objectName: "verificationLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    visible: !vm.reopenable
                    text: vm.verificationUrl
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    color: AppPalette.secondary
                    font.pixelSize: Typography.callout
                    horizontalAlignment: TextEdit.AlignHCenter
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Button {
                        objectName: "reopenButton"
                        visible: vm.reopenable
                        text: "Rouvrir la page"
                        onClicked: vm.reopenPage()
                    }
                    Button {
                        objectName: "cancelPairing"
                        text: "Annuler"
                        onClicked: vm.cancelPairing()
                    }
                }
            }
        }

        RowLayout {
            objectName: "signInError"
            Layout.alignment: Qt.AlignHCenter
            visible: vm.errorText !== ""
            spacing: 6

            SymbolImage {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle.fill"
                size: Typography.callout + 2
                color: AppPalette.orange
            }
            Label {
                objectName: "signInErrorText"
                // The row, symbol included, stays within 460.
                Layout.maximumWidth: 440
                text: vm.errorText
                textFormat: Text.PlainText
                font.pixelSize: Typography.callout
                color: AppPalette.orange
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        Label {
            objectName: "serverNote"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 460
            Layout.topMargin: 6
            text: vm.noteText
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            color: AppPalette.tertiary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The "Compte" tab: the account and its state, signing in again once the session has expired, the
// sessions open on the account, sign-out and the version. The sessions are asked for each time the
// page shows.
ScrollView {
    id: page

    // On screen: the current tab of a shown window.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible

    objectName: "accountSettings"
    contentWidth: availableWidth

    AccountSettingsVM {
        id: vm
        objectName: "accountVM"
        context: AppContext
        shown: page.shown
    }
    // The welcome screen's sign-in, for signing in again.
    WelcomeVM {
        id: signIn
        context: AppContext
    }

    ColumnLayout {
        width: page.availableWidth - 40
        x: 20
        spacing: 18

        Item {
            Layout.preferredHeight: 2
        }
        Label {
            objectName: "notSignedIn"
            visible: !vm.signedIn
            text: "Non connecté."
            color: AppPalette.secondary
        }
        SettingsSection {
            objectName: "accountSection"
            Layout.fillWidth: true
            visible: vm.signedIn
            title: "Compte"

            SettingsValueRow {
                objectName: "accountName"
                Layout.fillWidth: true
                label: "Nom"
                value: vm.name
            }
            SettingsValueRow {
                objectName: "accountEmail"
                Layout.fillWidth: true
                label: "Courriel"
                value: vm.email
            }
            SettingsValueRow {
                objectName: "accountRole"
                Layout.fillWidth: true
                label: "Rôle"
                value: vm.role
            }
            SettingsValueRow {
                objectName: "accountServer"
                Layout.fillWidth: true
                label: "Serveur"
                value: vm.server
            }
            SettingsValueRow {
                objectName: "accountState"
                Layout.fillWidth: true
                label: "État"
                value: vm.state
            }
            ColumnLayout {
                objectName: "reconnection"
                Layout.fillWidth: true
                visible: vm.expired
                spacing: 8

                RowLayout {
                    spacing: 8

                    Button {
                        objectName: "reconnectPasskey"
                        Layout.alignment: Qt.AlignVCenter
                        text: "Se reconnecter avec une clé d’accès"
                        onClicked: signIn.startPasskey()
                    }
                    Button {
                        objectName: "reconnectBrowser"
                        Layout.alignment: Qt.AlignVCenter
                        text: "Associer avec le navigateur"
                        onClicked: signIn.startBrowser()
                    }
                }
                TextEdit {
                    objectName: "pairingCode"
                    Layout.fillWidth: true
                    visible: signIn.userCode !== ""
                    text: "Code à approuver dans le navigateur : " + signIn.userCode
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: AppPalette.text
                    selectionColor: AppPalette.accent
                    font.family: "monospace"
                    font.pixelSize: Typography.callout
                }
                // What the security key needs, and a way out: no system sheet exists to cancel it.
                Label {
                    objectName: "passkeyPrompt"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: signIn.passkeyPrompt
                    font.pixelSize: Typography.callout
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    visible: signIn.state !== "idle"
                    spacing: 8

                    TextField {
                        objectName: "pinField"
                        Layout.preferredWidth: 160
                        visible: signIn.asksPin
                        echoMode: TextInput.Password
                        placeholderText: "Code PIN"
                        onVisibleChanged: if (visible) forceActiveFocus()
                        onAccepted: {
                            signIn.enterPin(text)
                            text = ""
                        }
                    }
                    Repeater {
                        model: signIn.accounts
                        Button {
                            required property string modelData
                            required property int index
                            objectName: "keyAccount" + index
                            text: modelData
                            onClicked: signIn.chooseAccount(index)
                        }
                    }
                    BusyIndicator {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        running: visible
                    }
                    Button {
                        objectName: "cancelReconnection"
                        text: "Annuler"
                        onClicked: signIn.state === "waiting" ? signIn.cancelPairing() : signIn.cancelSignIn()
                    }
                }
                SettingsCaption {
                    objectName: "signInError"
                    visible: text !== ""
                    text: signIn.errorText
                    color: AppPalette.orange
                }
            }
        }
        SettingsSection {
            objectName: "sessionsSection"
            Layout.fillWidth: true
            visible: vm.signedIn && vm.sessions.count > 0
            title: "Sessions ouvertes sur ce compte"

            Repeater {
                model: vm.sessions
                SettingsValueRow {
                    required property int index
                    required property var model
                    objectName: "session" + index
                    Layout.fillWidth: true
                    label: model.label
                    value: model.value
                }
            }
            SettingsCaption {
                text: "Les sessions se ferment depuis « Compte » sur le site."
            }
        }
        SettingsSection {
            Layout.fillWidth: true
            visible: vm.signedIn

            Button {
                id: signOutButton
                objectName: "signOutButton"
                text: "Se déconnecter…"
                contentItem: Label {
                    text: signOutButton.text
                    color: AppPalette.destructive
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: confirmSignOut.open()
            }
            SettingsCaption {
                text: "La session de cet ordinateur est fermée sur le cluster et effacée du trousseau. La musique téléchargée reste sur le disque et redevient disponible en vous reconnectant avec le même compte."
            }
        }
        SettingsSection {
            Layout.fillWidth: true
            title: "À propos"

            SettingsValueRow {
                objectName: "version"
                Layout.fillWidth: true
                label: "Lyrelle"
                value: vm.version
            }
            SettingsCaption {
                text: "Lyrelle est une application native. Aucune donnée d’écoute n’est transmise à des tiers : l’application ne parle qu’à votre propre cluster."
            }
        }
        Item {
            Layout.preferredHeight: 8
        }
    }

    ConfirmationDialog {
        id: confirmSignOut
        objectName: "signOutDialog"
        title: "Se déconnecter de Lyrelle ?"
        message: "Vos téléchargements restent sur cet ordinateur."
        actionTitle: "Se déconnecter"
        onConfirmed: vm.signOut()
    }
}

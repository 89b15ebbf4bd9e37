import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The "Téléchargements" tab: how many downloads run at once, the batch notification, offline mode,
// the downloaded-only filter and the streaming cache's limit. Every control writes its setting at
// once; the number of downloads and offline mode also act through the view model.
ScrollView {
    id: page

    objectName: "downloadSettings"
    contentWidth: availableWidth

    DownloadSettingsVM {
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
            title: "Téléchargements"
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Téléchargements simultanés"
                }
                ComboBox {
                    objectName: "concurrencyPicker"
                    Layout.preferredWidth: 80
                    model: [1, 2, 3, 4, 5, 6, 7, 8]
                    currentIndex: vm.concurrencyIndex
                    onActivated: index => vm.chooseConcurrency(index)
                    Accessible.name: "Téléchargements simultanés"
                }
            }
            SettingsSwitch {
                objectName: "notifyDownloads"
                Layout.fillWidth: true
                text: "Prévenir quand un lot de téléchargements est terminé"
                checked: AppContext.settings.notifyDownloads
                onToggled: checked => AppContext.settings.notifyDownloads = checked
            }
            SettingsCaption {
                text: "Chaque fichier est l’original du cluster, vérifié par son empreinte SHA-256 avant d’être rangé. Un téléchargement interrompu (réseau, fermeture de l’app) reprend à l’octet où il s’est arrêté."
            }
        }
        SettingsSection {
            title: "Connexion"
            Layout.fillWidth: true

            SettingsSwitch {
                objectName: "offlineMode"
                Layout.fillWidth: true
                text: "Mode hors ligne"
                checked: AppContext.settings.forcedOffline
                onToggled: checked => vm.chooseOfflineMode(checked)
            }
            SettingsCaption {
                text: "En mode hors ligne, l’app n’envoie aucune requête : seule la musique téléchargée est lue, et vos modifications sont envoyées plus tard."
            }
            SettingsSwitch {
                objectName: "downloadedOnly"
                Layout.fillWidth: true
                text: "N’afficher que la musique téléchargée"
                checked: AppContext.settings.downloadedOnly
                onToggled: checked => AppContext.settings.downloadedOnly = checked
            }
        }
        SettingsSection {
            title: "Lecture en continu"
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Taille maximale du cache"
                }
                Slider {
                    objectName: "cacheLimit"
                    Layout.preferredWidth: 200
                    from: 0.5
                    to: 20
                    stepSize: 0.5
                    snapMode: Slider.SnapAlways
                    value: AppContext.settings.streamCacheLimitGB
                    onMoved: AppContext.settings.streamCacheLimitGB = value
                    Accessible.name: "Taille maximale du cache"
                }
                Label {
                    objectName: "cacheLimitText"
                    Layout.preferredWidth: 60
                    horizontalAlignment: Text.AlignRight
                    text: vm.cacheLimitText
                }
            }
            SettingsCaption {
                text: "Les titres écoutés en continu sont gardés un moment sur cet ordinateur : les réécouter ou les télécharger ensuite ne refait pas le transfert."
            }
        }
        Item {
            Layout.preferredHeight: 8
        }
    }
}

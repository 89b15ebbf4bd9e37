import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "settingsView"
    label: "Réglages"
}

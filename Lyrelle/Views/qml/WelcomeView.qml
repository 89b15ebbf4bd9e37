import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "welcomeView"
    label: "Bienvenue dans Lyrelle"
}

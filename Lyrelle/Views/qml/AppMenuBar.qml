import QtQuick
import QtQuick.Controls
import Lyrelle.Views

MenuBar {
    Menu {
        title: "Fichier"

        Action {
            text: "Nouvelle liste de lecture…"
            shortcut: "Ctrl+N"
            onTriggered: AppContext.request.requestEmptyPlaylist()
        }
        MenuSeparator {}
        Action {
            text: "Réglages…"
            shortcut: "Ctrl+,"
            onTriggered: AppContext.windows.open("settings")
        }
        MenuSeparator {}
        Action {
            text: "Quitter"
            shortcut: "Ctrl+Q"
            onTriggered: Qt.quit()
        }
    }
}

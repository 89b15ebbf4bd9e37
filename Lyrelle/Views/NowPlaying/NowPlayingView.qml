import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "nowPlayingView"
    label: "À l’écoute"
}

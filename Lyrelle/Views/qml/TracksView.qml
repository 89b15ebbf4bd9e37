import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "tracksPage"
    label: "Titres"
}

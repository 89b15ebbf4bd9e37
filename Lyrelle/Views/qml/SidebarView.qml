import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "sidebar"
    label: "Bibliothèque"
}

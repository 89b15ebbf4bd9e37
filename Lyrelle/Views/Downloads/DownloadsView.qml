import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "downloadsPage"
    label: "Téléchargements"
}

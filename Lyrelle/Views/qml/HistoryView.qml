import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "historyPage"
    label: "Historique"
}

import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "searchPage"
    label: "Recherche"
}

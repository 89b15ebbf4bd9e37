import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "favoritesPage"
    label: "Favoris"
}

import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "homePage"
    label: "Accueil"
}

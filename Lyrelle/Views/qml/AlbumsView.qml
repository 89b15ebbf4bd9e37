import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "albumsPage"
    label: "Albums"
}

import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "artistsPage"
    label: "Artistes"
}

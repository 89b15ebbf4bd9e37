import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "artistPage"

    property string artistID
    label: "Artiste"
}

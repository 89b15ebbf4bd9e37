import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "playlistPage"

    property string playlistID
    label: "Liste de lecture"
}

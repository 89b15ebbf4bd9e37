import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "albumPage"

    property string albumID
    label: "Album"
}

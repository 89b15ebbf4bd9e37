import QtQuick
import Lyrelle.Views

Placeholder {
    objectName: "adminPage"
    label: "Administration"
}

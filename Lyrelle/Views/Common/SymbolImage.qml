import QtQuick
import Lyrelle.Views

// A bundled symbol, square, in one colour.
Image {
    property string name
    property color color: AppPalette.text
    property int size: 16

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: name === "" ? "" : "image://symbol/" + name + "?color=" + color.toString().substring(1)
}

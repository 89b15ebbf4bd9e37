import QtQuick
import Lyrelle.Views

// An album's menu: the entries an album actions controller lists when it opens.
TrackMenu {
    objectName: "albumMenu"
}

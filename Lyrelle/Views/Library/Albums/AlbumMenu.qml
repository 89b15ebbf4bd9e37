import QtQuick
import Lyrelle.Views

// An album's menu: the entries an album actions controller lists when it opens. Made on its first
// opening only: a grid builds many cards and most never open theirs.
Loader {
    id: loader

    signal chosen(int entry, int child)

    function openWith(entries, atItem, at) {
        active = true;
        item.openWith(entries, atItem, at);
    }

    active: false
    sourceComponent: TrackMenu {
        objectName: "albumMenu"
        onChosen: (entry, child) => loader.chosen(entry, child)
    }
}

import QtQuick
import Lyrelle.Views

// The keyboard's place in the list or grid `view`, which has no current item until the keys reach
// it (so that no item is kept alive while scrolled out). Whenever the view itself holds the keys
// (Tab reached it, or a control of its header let them go), they go on to its current item, the
// first item in view the first time: the item that has the keys is the one a ring marks, never the
// view behind a header's button. `openMenu` is for the view's key handler: the Menu key or
// Shift+F10 opens the menu of the item the keyboard is on, at that item (an item with a menu has
// `openMenu(atItem)`).
Connections {
    required property Item view

    function openMenu(event) {
        const item = view.currentItem;
        if (!KeyboardUse.opensMenu(event.key, event.modifiers) || !item)
            return;
        item.openMenu(true);
        event.accepted = true;
    }

    function placeKeys() {
        if (!view || view.Window.activeFocusItem !== view || view.count === 0)
            return;
        if (view.currentIndex >= 0) {
            if (view.currentItem)
                view.currentItem.forceActiveFocus();
            return;
        }
        // The view hands the keys to the item it makes current. Rows may be inset and a header or a
        // margin may come first: look along the top edge, then lower.
        for (let y = view.contentY; y < view.contentY + view.height; y += 8) {
            for (const x of [view.contentX + 1, view.contentX + view.width / 2]) {
                const shown = view.indexAt(x, y);
                if (shown >= 0) {
                    view.currentIndex = shown;
                    return;
                }
            }
        }
        view.currentIndex = 0;
    }

    // The window's, not the view's: a header's control that lets the keys go leaves them with the
    // view, which has held them all along. Once the view is done with what moved the keys: a row
    // that had them may be going with its removal.
    target: view ? view.Window.window : null
    function onActiveFocusItemChanged() {
        Qt.callLater(placeKeys);
    }
}

import QtQuick
import Lyrelle.Views

// The keyboard's first place in the list or grid `view`, which has no current item (so that no
// item is kept alive while scrolled out): the first item in view, once the view gets the focus.
// `openMenu` is for the view's key handler: the Menu key or Shift+F10 opens the menu of the item
// the keyboard is on, at that item (an item with a menu has `openMenu(atItem)`).
Connections {
    required property Item view

    function openMenu(event) {
        const item = view.currentItem;
        if (!KeyboardUse.opensMenu(event.key, event.modifiers) || !item)
            return;
        item.openMenu(true);
        event.accepted = true;
    }

    target: view
    function onActiveFocusChanged() {
        if (!view.activeFocus || view.currentIndex >= 0 || view.count === 0)
            return;
        // Rows may be inset and a header or a margin may come first: look along the top edge, then lower.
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
}

import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The menu of one or several tracks, built from the entries a track menu controller lists when it
// opens, at the pointer, or at the point `at` of `atItem` when the keyboard asks for it. `chosen`
// gives the entry's position and, in the submenu, the child's (-1 otherwise).
Menu {
    // Not "menu": inside a MenuItem that name is the item's own menu, a submenu for its items.
    id: trackMenu
    objectName: "trackMenu"

    signal chosen(int entry, int child)

    function openWith(entries, atItem, at) {
        while (count > 0) {
            const submenu = menuAt(0);
            if (submenu) {
                takeMenu(0);
                submenu.destroy();
            } else {
                takeItem(0).destroy();
            }
        }
        entries.forEach((entry, at) => {
            if (entry.kind === "submenu") {
                const submenu = submenuComponent.createObject(trackMenu, {title: entry.title});
                entry.children.forEach((child, childAt) => submenu.addItem(made(submenu, child, at, childAt)));
                addMenu(submenu);
            } else {
                addItem(made(trackMenu, entry, at, -1));
            }
        });
        if (atItem) {
            const place = atItem.mapToItem(parent, at.x, at.y);
            popup(place.x, place.y);
        } else {
            popup();
        }
    }

    function made(parentMenu, entry, at, childAt) {
        if (entry.kind === "separator")
            return separatorComponent.createObject(parentMenu.contentItem);
        return itemComponent.createObject(parentMenu.contentItem, {text: entry.title, destructive: entry.destructive, entry: at, child: childAt});
    }

    Component {
        id: itemComponent

        MenuItem {
            id: item
            objectName: "trackMenuItem"

            property bool destructive
            property int entry
            property int child

            onTriggered: trackMenu.chosen(entry, child)
            contentItem: Label {
                text: item.text
                textFormat: Text.PlainText
                color: item.destructive ? AppPalette.destructive : AppPalette.text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    Component {
        id: separatorComponent

        MenuSeparator {}
    }
    Component {
        id: submenuComponent

        Menu {
            objectName: "trackSubmenu"
        }
    }
}

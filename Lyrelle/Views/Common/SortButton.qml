import QtQuick
import QtQuick.Controls

// "Trier": a button whose menu lists the page's orders, the stored one checked, so a stored value
// naming no order checks none. The menu is made on the first click: its rows would cost the page's
// switch more than the page itself.
ToolButton {
    id: button

    // The objects' names start with it: "<name>Button", "<name>Menu", "<name>_<raw>".
    required property string name
    // One map per row, in the menu's order: "text", and "raw", the order's raw value.
    required property var orders
    // The stored order's raw value.
    required property string current
    property string toolTipText: ""
    property Menu menu: null

    signal chosen(string raw)

    objectName: name + "Button"
    text: "Trier"
    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    onClicked: {
        if (!menu) {
            menu = sortMenu.createObject(button, {
                    "y": button.height
                });
        }
        menu.open();
    }

    Component {
        id: sortMenu

        Menu {
            id: rows
            objectName: button.name + "Menu"

            Instantiator {
                model: button.orders
                delegate: MenuItem {
                    required property var modelData

                    objectName: button.name + "_" + modelData.raw
                    text: modelData.text
                    checkable: true
                    checked: button.current === modelData.raw
                    onTriggered: {
                        button.chosen(modelData.raw);
                        checked = Qt.binding(() => button.current === modelData.raw);
                    }
                }
                onObjectAdded: (index, row) => rows.insertItem(index, row)
            }
        }
    }
}

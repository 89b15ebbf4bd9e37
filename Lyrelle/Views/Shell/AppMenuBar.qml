import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The main window's menus, built from the commands' rows, and the commands' keys. The keys are
// application-wide so that they also act from the mini player and the settings window; the control
// with the focus keeps the keys it takes (`AppKeys`), so a space typed in the search field stays a
// space and Space presses a focused button. Nothing here imports a module the window's first frame
// does not show (dialogs, layouts): each would load its plugin and libraries before that frame.
MenuBar {
    id: bar
    objectName: "appMenuBar"

    readonly property var menusByName: ({
            "file": fileMenu,
            "view": viewMenu,
            "playback": playbackMenu,
            "library": libraryMenu
        })
    property QtObject openFilesDialog: null

    // As wide as its widest item: the shortcut texts sit beside the titles.
    component CommandMenu: Menu {
        onClosed: rest.menuClosed(bar, this)
        width: {
            let widest = implicitWidth;
            for (let i = 0; i < count; ++i)
                widest = Math.max(widest, itemAt(i).implicitWidth + leftPadding + rightPadding);
            return widest;
        }
    }

    CommandsListModel {
        id: commands
        context: AppContext
        onOpenFilesRequested: {
            // Made when first asked for, named by file so that its module loads only then.
            if (!bar.openFilesDialog)
                bar.openFilesDialog = Qt.createComponent("OpenFilesDialog.qml").createObject(bar, {
                        "commands": commands
                    });
            bar.openFilesDialog.open();
        }
        onQuitRequested: Qt.quit()
        onLaunchMenuRequested: title => bar.openMenu(title)
    }

    // Alt and a title's underlined letter open its menu.
    CommandMenu {
        id: fileMenu
        objectName: "fileMenu"
        title: "&Fichier"
        onAboutToShow: menuItems.active = true
    }
    CommandMenu {
        id: viewMenu
        objectName: "viewMenu"
        title: "&Affichage"
        onAboutToShow: menuItems.active = true
    }
    CommandMenu {
        id: playbackMenu
        objectName: "playbackMenu"
        title: "&Lecture"
        onAboutToShow: menuItems.active = true
    }
    CommandMenu {
        id: libraryMenu
        objectName: "libraryMenu"
        title: "&Bibliothèque"
        onAboutToShow: menuItems.active = true
    }

    // The rows never change place, only what they show: each item goes at the end of its menu. The
    // items are made when a menu first opens, all at once, so that the window's first frame waits only
    // for the bar and its titles; the keys act from the start.
    Instantiator {
        id: menuItems
        active: false
        model: commands
        delegate: MenuItem {
            id: item

            readonly property string menuName: model.menu
            readonly property bool separatorAbove: model.separatorAbove
            readonly property string shortcutText: model.shortcutText

            objectName: "command:" + model.actionId
            text: model.title
            enabled: model.enabled
            checkable: model.checkable
            // A toggle shows the setting; choosing it changes the setting, which comes back here.
            checked: model.checked
            onTriggered: commands.trigger(model.actionId)

            // The title, then its keys at the right edge.
            contentItem: Item {
                implicitWidth: titleText.implicitWidth + 24 + keysText.implicitWidth
                implicitHeight: Math.max(titleText.implicitHeight, keysText.implicitHeight)

                Label {
                    id: titleText
                    anchors.left: parent.left
                    anchors.right: keysText.left
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
                    text: item.text
                    textFormat: Text.PlainText
                    color: item.enabled ? AppPalette.text : AppPalette.secondary
                    verticalAlignment: Text.AlignVCenter
                }
                Label {
                    id: keysText
                    objectName: "shortcutText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.shortcutText
                    color: AppPalette.secondary
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        onObjectAdded: (index, item) => {
            const menu = bar.menusByName[item.menuName];
            if (item.separatorAbove)
                menu.addItem(separator.createObject(menu.contentItem));
            menu.addItem(item);
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }

    AppKeys {
        commands: commands
    }
    MenuBarRest {
        id: rest
    }

    // "Rechercher" from another window brings this one up first.
    Connections {
        target: AppContext.app
        function onSearchFocusRequested() {
            const window = bar.Window.window;
            window.raise();
            window.requestActivate();
        }
    }

    // Debug builds: the menu that "LyrelleOpenMenu" names opens once the library shows, for pictures.
    function openMenu(title) {
        for (let i = 0; i < bar.count; ++i) {
            const barItem = bar.itemAt(i);
            if (barItem.menu.title.replace("&", "") === title)
                barItem.triggered();
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The main window's content while a library is open.
Page {
    id: view
    objectName: "mainView"

    readonly property alias vm: vm
    MainVM {
        id: vm
        context: AppContext
    }

    // The page on top of the detail column, whose title, subtitle and toolbar items the toolbar
    // shows when it has them. A page is loaded while its row is made, so `pagesShown` moves once
    // per new page, when its row is added; a route that goes changes `routes.count`, and a root
    // row goes only to be replaced at once.
    property int pagesShown: 0
    readonly property Item topPage: {
        pagesShown;
        const top = routes.count > 0 ? routes.itemAt(routes.count - 1) : roots.itemAt(0);
        return top ? top.item : null;
    }

    header: ToolBar {
        id: toolbar
        objectName: "mainToolbar"
        visible: !AppContext.app.showNowPlaying

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8

            ToolButton {
                objectName: "backButton"
                visible: vm.canGoBack
                icon.source: "image://symbol/chevron.left"
                Accessible.name: "Retour"
                onClicked: vm.goBack()
            }
            Column {
                objectName: "pageHeading"
                Label {
                    objectName: "pageTitle"
                    text: view.topPage && view.topPage.title !== undefined ? view.topPage.title : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "pageSubtitle"
                    visible: text !== ""
                    text: view.topPage && view.topPage.subtitle !== undefined ? view.topPage.subtitle : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption
                    color: AppPalette.secondary
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Loader {
                objectName: "pageToolbarItems"
                sourceComponent: view.topPage && view.topPage.toolbarItems !== undefined ? view.topPage.toolbarItems : null
            }
            ToolButton {
                id: downloadedOnly
                objectName: "downloadedOnlyToggle"
                checkable: true
                checked: AppContext.settings.downloadedOnly
                enabled: vm.downloadedOnlyEnabled
                text: "Téléchargés seulement"
                display: AbstractButton.TextBesideIcon
                icon.source: "image://symbol/arrow.down.circle"
                ToolTip.text: "N’afficher que la musique présente sur cet ordinateur"
                ToolTip.visible: hovered
                onToggled: AppContext.settings.downloadedOnly = checked
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.preferredWidth: 260
                placeholderText: vm.searchPrompt
                text: AppContext.app.searchText
                onTextEdited: AppContext.app.searchText = text
            }
        }
    }

    ColumnLayout {
        objectName: "mainContent"
        anchors.fill: parent
        spacing: 0
        // Hidden once the now-playing panel covers it: Tab, the pointer and screen readers then
        // reach the panel alone.
        visible: !AppContext.app.showNowPlaying || nowPlaying.progress < 1

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true

            SidebarView {
                id: sidebar
                SplitView.minimumWidth: 200
                SplitView.preferredWidth: 230
                SplitView.maximumWidth: 300
            }
            ColumnLayout {
                id: detail
                SplitView.fillWidth: true
                spacing: 0

                StatusBanner {
                    Layout.fillWidth: true
                }
                Item {
                    objectName: "detailStack"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true

                    Repeater {
                        id: roots
                        model: vm.detailRoot
                        onItemAdded: view.pagesShown++
                        delegate: Loader {
                            required property url page
                            required property var pageProperties

                            objectName: "detailRoot"
                            anchors.fill: parent
                            visible: routes.count === 0
                            Component.onCompleted: setSource(page, pageProperties)
                        }
                    }
                    Repeater {
                        id: routes
                        model: vm.routes
                        onItemAdded: view.pagesShown++
                        delegate: Loader {
                            required property int index
                            required property url page
                            required property var pageProperties

                            objectName: "routePage"
                            anchors.fill: parent
                            visible: index === routes.count - 1
                            Component.onCompleted: setSource(page, pageProperties)
                        }
                    }
                }
            }
        }
        PlayerBar {
            id: playerBar
            Layout.fillWidth: true
        }
    }

    // Tab goes from the sidebar to the toolbar, then from the search field down into the page (so
    // that Return there acts on the results, not on a sync), on to the player bar, and only then to
    // the sync button below the sidebar.
    TabOrder {
        parts: [sidebar.list, toolbar, detail, playerBar, sidebar.syncButton]
    }

    // Kept loaded until it has slid out. It takes the keys when it opens, and gives them back when
    // it closes to where they were, unless something else took them meanwhile ("Rechercher").
    FocusScope {
        id: nowPlaying
        anchors.fill: parent
        z: 10

        // The item outside the panel that had the keys last while the panel was closed.
        property Item keysBefore: null

        // Whether the keys are in the panel, or nowhere.
        function holdsKeys() {
            let holder = view.Window.activeFocusItem;
            while (holder && holder !== nowPlaying)
                holder = holder.parent;
            return !view.Window.activeFocusItem || holder === nowPlaying;
        }
        function giveKeysBack() {
            if (!holdsKeys())
                return;
            if (keysBefore && keysBefore.visible)
                keysBefore.forceActiveFocus(KeyboardUse.active ? Qt.TabFocusReason : Qt.OtherFocusReason);
            else
                sidebar.takeFocus();
        }

        Connections {
            target: view.Window.window
            function onActiveFocusItemChanged() {
                if (!AppContext.app.showNowPlaying && !nowPlaying.holdsKeys())
                    nowPlaying.keysBefore = view.Window.activeFocusItem;
            }
        }
        Connections {
            target: AppContext.app
            function onShowNowPlayingChanged() {
                if (AppContext.app.showNowPlaying)
                    nowPlaying.forceActiveFocus();
                else
                    // Once the window's content shows again and the command that closed the panel
                    // has done all it does.
                    Qt.callLater(nowPlaying.giveKeysBack);
            }
        }

        property real progress: AppContext.app.showNowPlaying ? 1 : 0
        Behavior on progress {
            enabled: AppContext.animationsEnabled
            NumberAnimation {
                duration: 350
                easing.type: Easing.OutCubic
            }
        }

        Loader {
            objectName: "nowPlayingLoader"
            width: parent.width
            height: parent.height
            y: (1 - nowPlaying.progress) * parent.height
            opacity: nowPlaying.progress
            active: nowPlaying.progress > 0
            sourceComponent: NowPlayingView {}
        }
    }

    ToastOverlay {
        anchors.fill: parent
        z: 100
    }

    // Beneath the content, so that a page's own drop target (the import pane's) takes its drops first.
    DropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        z: -1
        onEntered: drag => drag.accepted = drag.hasUrls
        onDropped: drop => {
            vm.drop(drop.urls);
            drop.accept();
        }
    }

    NewPlaylistAlert {
        vm: vm
    }

    // The menu's "Rechercher".
    Connections {
        target: AppContext.app
        function onSearchFocusRequested() {
            searchField.forceActiveFocus();
            searchField.selectAll();
        }
    }

    // The desktop's Back keys: Alt+Left and the keyboard's Back key. Alt+Left named beside them would
    // be bound twice, and Qt fires a sequence bound twice in one window for neither.
    Shortcut {
        sequences: [StandardKey.Back]
        enabled: vm.canGoBack
        onActivated: vm.goBack()
    }
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: vm.goBack()
    }

    Component.onCompleted: {
        sidebar.takeFocus();
        // Opened at launch.
        if (AppContext.app.showNowPlaying)
            nowPlaying.forceActiveFocus();
    }
}

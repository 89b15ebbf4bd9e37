import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// The main window's content by the model's phase; a new main view each time a library opens.
Loader {
    objectName: "rootLoader"
    sourceComponent: root.screen === "main" ? mainView : root.screen === "welcome" ? welcome : spinner

    RootVM {
        id: root
        context: AppContext
    }

    Component {
        id: spinner
        Item {
            objectName: "launchSpinner"
            BusyIndicator {
                anchors.centerIn: parent
                width: 64
                height: 64
                running: true
            }
        }
    }

    Component {
        id: welcome
        WelcomeView {}
    }

    Component {
        id: mainView
        MainView {}
    }
}

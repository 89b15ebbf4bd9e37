import QtQuick
import Lyrelle.Views

// The main window's content by the model's phase; a new main view each time a library opens.
// The screens are named by file, not by type, so that the engine loads a screen's types (the whole
// main window's, for the main view) only once it is shown, not before the spinner's first frame.
Loader {
    objectName: "rootLoader"
    source: {
        const file = ({
                "spinner": "../Common/LaunchSpinner.qml",
                "welcome": "../Welcome/WelcomeView.qml",
                "main": "MainView.qml"
            })[root.screen];
        return file ? Qt.resolvedUrl(file) : "";
    }

    RootVM {
        id: root
        context: AppContext
    }
}

import QtQuick
import Lyrelle.Views

// The main window's content by the model's phase; a new main view each time a library opens.
// The screens are loaded by URL, not by type, so that the engine loads a screen's types (the whole
// main window's, for the main view) only once it is shown, not before the spinner's first frame.
Loader {
    objectName: "rootLoader"
    source: root.screen

    RootVM {
        id: root
        context: AppContext
    }
}

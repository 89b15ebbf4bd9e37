import QtQuick
import QtQuick.Dialogs
import Lyrelle.Views

// "Ouvrir…": the audio files to play, several at once.
FileDialog {
    required property CommandsListModel commands

    objectName: "openFilesDialog"
    title: "Ouvrir des fichiers audio"
    fileMode: FileDialog.OpenFiles
    nameFilters: commands.audioNameFilters
    currentFolder: commands.openFilesFolder
    onAccepted: commands.openFiles(selectedFiles)
}

import QtQuick
import Lyrelle.Views

// Names a new playlist for the tracks of the shared request; shown while a request is pending.
PlaylistNameAlert {
    objectName: "newPlaylistAlert"

    required property MainVM vm

    title: "Nouvelle liste de lecture"
    actionTitle: "Créer"
    shown: vm.alertShown
    name: vm.newPlaylistName
    message: vm.alertMessage
    onNameEdited: edited => vm.newPlaylistName = edited
    onConfirmed: vm.create()
    onClosed: vm.closeAlert()
}

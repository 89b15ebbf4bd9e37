import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Whether the track `trackID` is on this computer, how far its download has come, or a button that
// downloads it; nothing before its first load or without a session.
Item {
    id: button
    // Drawn in the dark scheme whatever the desktop's (DarkPalette's colours, not AppPalette's).
    property bool dark: false

    property string trackID

    implicitWidth: 18
    implicitHeight: 18
    ToolTip.text: state.help
    ToolTip.visible: hover.hovered && state.kind !== "none"

    CurrentDownloadVM {
        id: state
        objectName: "currentDownloadState"
        context: AppContext
        trackID: button.trackID
    }
    HoverHandler {
        id: hover
    }

    ProgressRing {
        objectName: "currentDownloadRing"
        anchors.centerIn: parent
        width: 14
        height: 14
        visible: state.kind === "ring"
        fraction: state.fraction
        trackColor: button.dark ? DarkPalette.quaternary : AppPalette.quaternary
        arcColor: button.dark ? DarkPalette.accent : AppPalette.accent
    }
    SymbolImage {
        objectName: "currentDownloadMark"
        anchors.centerIn: parent
        visible: state.kind === "downloaded"
        name: "arrow.down.circle.fill"
        size: 14
        color: button.dark ? DarkPalette.secondary : AppPalette.secondary
    }
    ToolButton {
        objectName: "currentDownloadOffer"
        anchors.centerIn: parent
        visible: state.kind === "offer"
        flat: true
        padding: 2
        Accessible.name: "Télécharger ce titre"
        onClicked: state.download()
        contentItem: SymbolImage {
            name: "arrow.down.circle"
            size: 14
            color: button.dark ? DarkPalette.secondary : AppPalette.secondary
        }
    }
}

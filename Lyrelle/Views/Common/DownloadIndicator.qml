import QtQuick
import QtQuick.Controls
import Lyrelle.Views

// Whether a track waits, downloads, paused, failed or is on this computer, in a 16 × 16 area.
Item {
    id: indicator

    property string trackID
    // The stored state's text ("queued", …, "done"); empty for none.
    property string downloadState
    property bool removedRemotely

    implicitWidth: 16
    implicitHeight: 16
    ToolTip.text: state.help
    ToolTip.visible: hover.hovered && state.help !== ""

    DownloadIndicatorVM {
        id: state
        context: AppContext
        trackID: indicator.trackID
        downloadState: indicator.downloadState
        removedRemotely: indicator.removedRemotely
    }
    HoverHandler {
        id: hover
    }

    // Made only while a download runs: lists show many indicators, few of them rings.
    Loader {
        anchors.centerIn: parent
        active: state.ring
        sourceComponent: ProgressRing {
            objectName: "indicatorRing"
            width: 14
            height: 14
            fraction: state.fraction
            trackColor: AppPalette.quaternary
            arcColor: AppPalette.accent
            Behavior on fraction {
                enabled: AppContext.animationsEnabled
                NumberAnimation {
                    duration: 200
                }
            }
        }
    }
    SymbolImage {
        objectName: "indicatorSymbol"
        anchors.centerIn: parent
        size: 13
        visible: !state.ring && state.symbol !== ""
        name: state.symbol
        color: AppPalette.tint(state.tint)
    }
}

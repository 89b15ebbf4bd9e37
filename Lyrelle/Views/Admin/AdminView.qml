import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The administration section: a choice of three panes, and the pane chosen below it while online.
// A pane lives only while it is shown: choosing another, going offline or leaving the section drops
// it with its state; the work it started goes on.
Item {
    id: section
    objectName: "adminPage"

    readonly property string title: "Administration"
    // Starts on the import pane each time the section is shown.
    property string tab: "import"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: picker
            objectName: "adminTabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 320
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            currentIndex: ["import", "albums", "server"].indexOf(section.tab)

            Repeater {
                model: [{"title": "Importer", "tag": "import"}, {"title": "Albums", "tag": "albums"}, {"title": "Serveur", "tag": "server"}]

                TabButton {
                    required property var modelData

                    objectName: "adminTab-" + modelData.tag
                    text: modelData.title
                    onClicked: section.tab = modelData.tag
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.separator
        }
        Loader {
            objectName: "adminContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: !AppContext.app.isOnline ? offlineNotice
                             : section.tab === "albums" ? albumsPane
                             : section.tab === "server" ? serverPane
                             : importPane
        }
    }

    Component {
        id: offlineNotice

        EmptyState {
            objectName: "adminOffline"
            symbol: "icloud.slash"
            title: "Administration indisponible hors ligne"
            message: "Ces opérations modifient la bibliothèque sur le cluster : elles demandent une connexion."
        }
    }
    Component {
        id: importPane

        AdminImportView {}
    }
    Component {
        id: albumsPane

        AdminAlbumsView {}
    }
    Component {
        id: serverPane

        AdminServerView {}
    }
}

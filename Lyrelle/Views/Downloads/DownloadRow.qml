import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// One download: its artwork, title, artist and album, its progress or its error, its sizes with
// its speed or its state, and the buttons that pause, resume, retry or show it, and remove it.
// Everything it shows comes from its row of the page's list.
Rectangle {
    id: row

    required property string trackId
    required property string title
    required property string subtitle
    required property string artworkId
    required property int detail
    required property real progress
    required property string error
    required property string sizes
    required property string status
    required property string stateSymbol
    required property string stateText
    required property string removalSymbol
    required property string removalText

    signal stateClicked
    signal removalClicked

    implicitHeight: layout.implicitHeight + 10
    radius: 8
    color: Qt.rgba(AppPalette.quaternary.r, AppPalette.quaternary.g, AppPalette.quaternary.b, AppPalette.quaternary.a * 0.25)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 10

        ArtworkItem {
            objectName: "rowArtwork"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            artworkID: row.artworkId
            size: 36
            cornerRadius: 4
            symbol: "music.note"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            // 1: progress, 2: the error.
            // The small size.
            ProgressBar {
                objectName: "rowProgress"
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                visible: row.detail === 1
                from: 0
                to: 1
                value: row.progress
            }
            Label {
                objectName: "rowError"
                Layout.fillWidth: true
                visible: row.detail === 2
                text: row.error
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppPalette.orange
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }
        ColumnLayout {
            Layout.minimumWidth: 120
            spacing: 2

            Label {
                objectName: "rowSizes"
                Layout.alignment: Qt.AlignRight
                text: row.sizes
                font.pixelSize: Typography.caption
            }
            Label {
                objectName: "rowStatus"
                Layout.alignment: Qt.AlignRight
                text: row.status
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
            }
        }
        RowLayout {
            spacing: 6

            ToolButton {
                objectName: "stateButton"
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                padding: 0
                flat: true
                ToolTip.text: row.stateText
                ToolTip.visible: hovered
                Accessible.name: row.stateText
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        name: row.stateSymbol
                        size: 14
                        color: AppPalette.secondary
                    }
                }
                onClicked: row.stateClicked()
            }
            ToolButton {
                objectName: "removalButton"
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                padding: 0
                flat: true
                ToolTip.text: row.removalText
                ToolTip.visible: hovered
                Accessible.name: row.removalText
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        name: row.removalSymbol
                        size: 14
                        color: AppPalette.secondary
                    }
                }
                onClicked: row.removalClicked()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The "Audio" side panel of the now-playing panel, drawn on its dark backdrop: for the track being
// played, what the file is, where its bytes come from, what the output receives and what the app does
// to the sound, in four sections of rows, then a few sentences that sum the path up. It only reads.
Item {
    id: panel
    objectName: "signalPathPanel"

    anchors.fill: parent
    palette.windowText: "white"

    SignalPathVM {
        id: path
        objectName: "signalPathModel"
        context: AppContext
    }

    EmptyState {
        objectName: "signalPathEmpty"
        anchors.fill: parent
        visible: !path.hasTrack
        symbol: "waveform"
        title: "Rien en lecture"
        symbolColor: Qt.rgba(1, 1, 1, 0.5)
    }

    Flickable {
        id: scroller
        objectName: "signalPathSections"
        anchors.fill: parent
        visible: path.hasTrack
        clip: true
        contentWidth: width
        contentHeight: column.height + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 2 * x
            spacing: 16

            Repeater {
                model: path.sections

                delegate: Column {
                    id: section

                    required property var modelData

                    objectName: "section" + modelData.title
                    width: column.width
                    spacing: 6

                    Label {
                        text: section.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        font.bold: true
                        font.capitalization: Font.AllUppercase
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                    Column {
                        width: parent.width
                        spacing: 5

                        Repeater {
                            model: section.modelData.rows

                            delegate: RowLayout {
                                id: row

                                required property var modelData

                                objectName: "row" + modelData.label
                                width: parent.width
                                spacing: 0

                                Label {
                                    id: label
                                    Layout.alignment: Qt.AlignBaseline
                                    text: row.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.callout
                                    color: Qt.rgba(1, 1, 1, 0.65)
                                }
                                Item {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 12
                                }
                                TextEdit {
                                    objectName: "value"
                                    Layout.alignment: Qt.AlignBaseline
                                    Layout.maximumWidth: Math.max(0, row.width - label.implicitWidth - 12)
                                    text: row.modelData.value
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    horizontalAlignment: TextEdit.AlignRight
                                    font.pixelSize: Typography.callout
                                    color: "white"
                                    selectionColor: Qt.rgba(1, 1, 1, 0.3)
                                    selectedTextColor: "white"
                                }
                            }
                        }
                    }
                }
            }
            Label {
                objectName: "signalPathSummary"
                width: parent.width
                visible: text !== ""
                text: path.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.caption
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
    }
}

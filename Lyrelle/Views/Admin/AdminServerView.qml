import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The server status pane: the server's health as three cards and its most recent uploads, refreshed
// every 10 seconds while the pane is shown. It only reads: nothing here changes the server.
Item {
    objectName: "serverPane"

    ServerStatusVM {
        id: statusVM
        objectName: "serverStatusVM"
        context: AppContext
    }

    ScrollView {
        id: pane
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 48

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: pane.availableWidth - 48
            spacing: 18

            // Shown only until the first report: a later failure leaves the last report on screen.
            RowLayout {
                objectName: "serverError"
                Layout.fillWidth: true
                visible: !statusVM.hasReport && statusVM.error !== ""
                spacing: 6

                SymbolImage {
                    name: "exclamationmark.triangle.fill"
                    size: 14
                    color: AppPalette.orange
                }
                Label {
                    objectName: "serverErrorText"
                    Layout.fillWidth: true
                    text: statusVM.error
                    textFormat: Text.PlainText
                    color: AppPalette.orange
                    wrapMode: Text.Wrap
                }
            }
            BusyIndicator {
                objectName: "serverProgress"
                visible: !statusVM.hasReport && statusVM.error === ""
                running: visible
            }
            RowLayout {
                objectName: "serverCards"
                Layout.fillWidth: true
                visible: statusVM.hasReport
                spacing: 14

                Repeater {
                    model: statusVM.cards

                    ServerStatusCard {
                        required property var modelData
                        required property int index

                        objectName: "serverCard" + index
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        // Equal widths whatever their texts.
                        Layout.preferredWidth: 1
                        values: modelData
                    }
                }
            }
            Label {
                objectName: "recentUploadsHeading"
                visible: statusVM.uploads.length > 0
                text: "Imports récents sur le cluster"
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Repeater {
                model: statusVM.uploads

                RowLayout {
                    id: uploadRow

                    required property var modelData
                    required property int index

                    objectName: "uploadRow" + index
                    Layout.fillWidth: true
                    spacing: 8

                    SymbolImage {
                        objectName: "uploadSymbol"
                        Layout.alignment: Qt.AlignVCenter
                        name: uploadRow.modelData.symbol
                        size: 14
                        color: AppPalette.tint(uploadRow.modelData.tint)
                    }
                    // Takes the room left, its text at the leading edge: the spacer before the detail.
                    Label {
                        objectName: "uploadFileName"
                        Layout.fillWidth: true
                        text: uploadRow.modelData.fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "uploadDetail"
                        Layout.maximumWidth: uploadRow.width * 0.4
                        text: uploadRow.modelData.detail
                        textFormat: Text.PlainText
                        color: AppPalette.secondary
                        font.pixelSize: Typography.caption
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "uploadDate"
                        text: uploadRow.modelData.date
                        textFormat: Text.PlainText
                        color: AppPalette.tertiary
                        font.pixelSize: Typography.caption
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// One card of the server status pane: its title and state dot, its summary, then its lines, the
// storage card with its used share as a bar above them.
Rectangle {
    id: card

    // title, good, summary, usedShare (-1: no bar), lines (text, tint)
    required property var values

    implicitHeight: Math.max(130, column.implicitHeight + 28)
    radius: 12
    // The quaternary fill at half its own opacity.
    color: Qt.rgba(AppPalette.quaternary.r, AppPalette.quaternary.g, AppPalette.quaternary.b, AppPalette.quaternary.a * 0.5)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6

        RowLayout {
            Layout.fillWidth: true

            Label {
                objectName: "cardTitle"
                text: card.values.title
                textFormat: Text.PlainText
                color: AppPalette.secondary
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
            }
            Item {
                Layout.fillWidth: true
            }
            Rectangle {
                objectName: "cardDot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: card.values.good ? AppPalette.green : AppPalette.destructive
            }
        }
        Label {
            objectName: "cardSummary"
            Layout.fillWidth: true
            text: card.values.summary
            textFormat: Text.PlainText
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        ProgressBar {
            objectName: "cardBar"
            Layout.fillWidth: true
            // A thin bar, as small progress indicators are.
            Layout.preferredHeight: 6
            visible: card.values.usedShare >= 0
            value: Math.max(0, card.values.usedShare)
        }
        Repeater {
            model: card.values.lines

            Label {
                required property var modelData
                required property int index

                objectName: "cardLine" + index
                Layout.fillWidth: true
                text: modelData.text
                textFormat: Text.PlainText
                color: AppPalette.tint(modelData.tint)
                font.pixelSize: Typography.caption
                wrapMode: Text.Wrap
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// What a page shows when it has nothing to list: centred in the space it is given.
Item {
    id: state

    property string symbol
    property string title
    // Empty: no message line.
    property string message
    // The button shows only with both a title and an action.
    property string actionTitle
    property var action: null
    // A page drawn dark passes lighter ones; the title takes the palette's text colour.
    property color symbolColor: AppPalette.tertiary
    property color messageColor: AppPalette.secondary

    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 10

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: state.symbol
            size: 44
            color: state.symbolColor
        }
        Label {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: state.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "emptyMessage"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            visible: state.message !== ""
            text: state.message
            textFormat: Text.PlainText
            font.pixelSize: Typography.callout
            color: state.messageColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ProminentButton {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            visible: state.actionTitle !== "" && state.action !== null
            text: state.actionTitle
            onClicked: state.action()
        }
    }
}

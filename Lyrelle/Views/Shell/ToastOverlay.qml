import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The model's toasts hanging from the top centre, oldest on top. Nothing here takes a click: clicks
// go through to what lies below.
Item {
    objectName: "toastOverlay"

    Column {
        objectName: "toastColumn"
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        add: Transition {
            enabled: AppContext.animationsEnabled
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 300
                easing.type: Easing.OutCubic
            }
        }
        move: Transition {
            enabled: AppContext.animationsEnabled
            NumberAnimation {
                property: "y"
                duration: 300
                easing.type: Easing.OutCubic
            }
        }

        Repeater {
            model: ToastListModel {
                context: AppContext
            }
            delegate: Item {
                id: toast
                required property string text
                required property string symbol
                required property int tint

                objectName: "toastRow"
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                width: content.implicitWidth + 28
                height: content.implicitHeight + 18

                Shadow {
                    cornerRadius: 10
                    blur: 10
                    offset: 4
                    strength: 0.18
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: AppPalette.regularMaterial
                }
                RowLayout {
                    id: content
                    anchors.centerIn: parent
                    spacing: 8

                    SymbolImage {
                        name: toast.symbol
                        color: AppPalette.tint(toast.tint)
                    }
                    Label {
                        objectName: "toastText"
                        Layout.maximumWidth: 460 - 28 - 16 - 8
                        text: toast.text
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.callout
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lyrelle.Views

// The album page's header: the artwork, the title, the artist link, the facts, the first track's
// quality and the row of actions.
RowLayout {
    id: header

    required property AlbumPageVM vm

    spacing: 22

    Item {
        Layout.alignment: Qt.AlignBottom
        Layout.preferredWidth: 220
        Layout.preferredHeight: 220

        Shadow {
            cornerRadius: 10
            blur: 16
            offset: 8
            strength: 0.25
        }
        // The placeholder is translucent: the shadow must not show through it.
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppPalette.window
        }
        ArtworkItem {
            objectName: "albumArtwork"
            anchors.fill: parent
            artworkID: header.vm.artworkId
            size: 220
            cornerRadius: 10
            symbol: "square.stack"
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignBottom
        Layout.fillWidth: true
        spacing: 8

        Text {
            objectName: "albumTitle"
            Layout.fillWidth: true
            text: header.vm.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 30
            font.bold: true
            color: AppPalette.text
        }
        Text {
            objectName: "albumArtistLink"
            text: header.vm.artistName
            textFormat: Text.PlainText
            font.pixelSize: Typography.title2
            color: AppPalette.accent
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: header.vm.openArtist()

            TapHandler {
                onTapped: header.vm.openArtist()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        Text {
            objectName: "albumFacts"
            Layout.fillWidth: true
            text: header.vm.facts
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.callout
            color: AppPalette.secondary
        }
        RowLayout {
            objectName: "albumQuality"
            visible: header.vm.quality !== ""
            spacing: 6

            QualityBadge {
                label: header.vm.qualityBadgeLabel
                tint: header.vm.qualityBadgeTint
            }
            Text {
                text: header.vm.quality
                font.pixelSize: Typography.caption
                color: AppPalette.secondary
            }
        }
        // Wraps rather than runs out of the window when the column is narrow.
        Flow {
            objectName: "albumActions"
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 10

            ProminentButton {
                id: playButton
                objectName: "albumPlay"
                width: Math.max(implicitWidth, 70)
                text: "Lire"
                icon.source: "image://symbol/play.fill"
                onClicked: header.vm.play()
            }
            Button {
                objectName: "albumShuffle"
                text: "Aléatoire"
                icon.source: "image://symbol/shuffle"
                onClicked: header.vm.shuffle()
            }
            Button {
                id: downloadControl
                objectName: "albumDownload"
                enabled: header.vm.controlEnabled
                Accessible.name: header.vm.controlText
                ToolTip.text: header.vm.controlHelp
                ToolTip.visible: hovered
                onClicked: header.vm.downloadControlClicked()

                contentItem: RowLayout {
                    spacing: 8

                    ProgressRing {
                        objectName: "albumDownloadRing"
                        visible: header.vm.controlSymbol === ""
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        fraction: header.vm.fraction
                        trackColor: AppPalette.quaternary
                        arcColor: AppPalette.accent
                    }
                    SymbolImage {
                        visible: header.vm.controlSymbol !== ""
                        name: header.vm.controlSymbol
                        size: 14
                        color: downloadControl.enabled ? AppPalette.text : AppPalette.tertiary
                    }
                    Text {
                        objectName: "albumDownloadText"
                        text: header.vm.controlText
                        font.pixelSize: Typography.body
                        color: downloadControl.enabled ? AppPalette.text : AppPalette.tertiary
                    }
                }
            }
            Button {
                objectName: "albumFavorite"
                icon.source: header.vm.favorite ? "image://symbol/heart.fill?color=ff2d55" : "image://symbol/heart"
                Accessible.name: "Favori"
                ToolTip.text: header.vm.favorite ? "Retirer des favoris" : "Ajouter aux favoris"
                ToolTip.visible: hovered
                onClicked: header.vm.toggleFavorite()
            }
            ToolButton {
                objectName: "albumMenuButton"
                width: 30
                height: playButton.height
                icon.source: "image://symbol/ellipsis"
                Accessible.name: "Plus"
                onClicked: albumMenu.openWith(header.vm.menu())

                AlbumMenu {
                    id: albumMenu
                    onChosen: (entry, child) => header.vm.trigger(entry, child)
                }
            }
        }
    }
}

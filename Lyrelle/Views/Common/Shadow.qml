import QtQuick

// The soft shadow of the shape that its parent frames: black at `strength`, blurred by `blur`,
// `offset` below, for corners of `cornerRadius`. A pre-drawn 9-patch, which every scene graph
// backend draws alike, where a blur effect would need a shader.
BorderImage {
    property int blur: 6
    property int cornerRadius: 0
    property real offset: 3
    property real strength: 0.15

    readonly property int spread: 2 * blur
    // The image's border beyond the spread (see ShadowProvider).
    readonly property int core: Math.max(cornerRadius, spread)

    anchors.fill: parent
    anchors.leftMargin: -spread
    anchors.rightMargin: -spread
    anchors.topMargin: offset - spread
    anchors.bottomMargin: -offset - spread
    source: "image://shadow/" + blur + "/" + cornerRadius
    border.left: spread + core
    border.right: spread + core
    border.top: spread + core
    border.bottom: spread + core
    opacity: strength
}

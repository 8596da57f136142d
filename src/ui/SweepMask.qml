import QtQuick

// A layer effect on a text drawn in any opaque colour: the sung part of a lyric line. The text's
// coverage is painted in `highlightColor` from the leading edge of its box up to `fadeStart`, fading
// into `baseColor` by `fadeEnd` (fractions of the box's width). The box is the part of the layer the
// text's lines span: `boxStart` and `boxWidth`, fractions of the layer's width.
ShaderEffect {
    property color baseColor: "grey"
    property color highlightColor: "white"
    property real boxStart: 0
    property real boxWidth: 1
    property real fadeStart: 0
    property real fadeEnd: 0
    readonly property vector4d base: Qt.vector4d(baseColor.r * baseColor.a, baseColor.g * baseColor.a,
                                                 baseColor.b * baseColor.a, baseColor.a)
    readonly property vector4d highlight: Qt.vector4d(highlightColor.r * highlightColor.a, highlightColor.g * highlightColor.a,
                                                      highlightColor.b * highlightColor.a, highlightColor.a)
    fragmentShader: Qt.resolvedUrl("shaders/sweepmask.frag.qsb")
}

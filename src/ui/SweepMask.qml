import QtQuick

// A layer effect that shows the source up to `fadeStart` and fades it out by `fadeEnd` (fractions of
// the width, from the leading edge).
ShaderEffect {
    property real fadeStart: 0
    property real fadeEnd: 0
    fragmentShader: Qt.resolvedUrl("shaders/sweepmask.frag.qsb")
}

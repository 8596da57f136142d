import QtQuick

// A layer effect: `layer.effect: GaussianBlur { radius: ... }`. The shader is compiled at build time.
ShaderEffect {
    property real radius: 0
    readonly property size texelSize: Qt.size(1 / Math.max(width, 1), 1 / Math.max(height, 1))
    readonly property real sigma: radius
    fragmentShader: Qt.resolvedUrl("shaders/gaussianblur.frag.qsb")
}

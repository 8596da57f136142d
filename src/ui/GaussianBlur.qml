import QtQuick

// A layer effect: `layer.effect: GaussianBlur { radius: ... }`. The shader is compiled at build time.
// Its result is kept as a texture of its own, so the blur runs again only when its source or radius
// changes, not on every frame of the window.
ShaderEffect {
    layer.enabled: true
    property real radius: 0
    readonly property size texelSize: Qt.size(1 / Math.max(width, 1), 1 / Math.max(height, 1))
    readonly property real sigma: radius
    fragmentShader: Qt.resolvedUrl("shaders/gaussianblur.frag.qsb")
}

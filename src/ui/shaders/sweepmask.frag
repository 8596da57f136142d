#version 440
// Keeps the source from the leading edge to `fadeStart`, fades it out linearly up to `fadeEnd` and
// drops the rest: the sung part of a lyric line. Both are fractions of the width.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float fadeStart;
    float fadeEnd;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    float t = qt_TexCoord0.x;
    float keep;
    if (t <= fadeStart)
        keep = 1.0;
    else if (t >= fadeEnd)
        keep = 0.0;
    else
        keep = 1.0 - (t - fadeStart) / (fadeEnd - fadeStart);
    fragColor = texture(source, qt_TexCoord0) * keep * qt_Opacity;
}

#version 440
// Paints the source's coverage in two colours: the highlight from the box's leading edge to
// `fadeStart`, blending into the base colour by `fadeEnd`, the base colour beyond. The stops are
// fractions of the box, which spans `boxStart` to `boxStart + boxWidth` of the source's width. One
// picture of the text, so the sung and the unsung part can never be laid out apart.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 base;       // premultiplied
    vec4 highlight;  // premultiplied
    float boxStart;
    float boxWidth;
    float fadeStart;
    float fadeEnd;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    float t = (qt_TexCoord0.x - boxStart) / max(boxWidth, 1e-6);
    float keep;
    if (t <= fadeStart)
        keep = 1.0;
    else if (t >= fadeEnd)
        keep = 0.0;
    else
        keep = 1.0 - (t - fadeStart) / (fadeEnd - fadeStart);
    fragColor = mix(base, highlight, keep) * texture(source, qt_TexCoord0).a * qt_Opacity;
}

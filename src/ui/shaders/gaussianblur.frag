#version 440
// A Gaussian blur of standard deviation `sigma` pixels, up to four pixels each way.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelSize;
    float sigma;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    float s = max(sigma, 0.01);
    float twoSigmaSquared = 2.0 * s * s;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x) {
            float w = exp(-float(x * x + y * y) / twoSigmaSquared);
            sum += w * texture(source, qt_TexCoord0 + vec2(float(x), float(y)) * texelSize);
            total += w;
        }
    }
    fragColor = (sum / total) * qt_Opacity;
}

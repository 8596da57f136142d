#pragma once

#include <QColor>
#include <QImage>

#include <vector>

// A Gaussian blur of a single-colour picture: its coverage (the alpha of each pixel, 0 to 1) blurred
// along rows then columns, painted again in the colour. For a picture in one colour this is the blur of
// the whole picture at a quarter of the work.
namespace ui {

// The weights of a Gaussian of `deviation` pixels from `reach` pixels left of the centre to `reach`
// right of it, summing to one.
std::vector<float> gaussianTaps(double deviation, int reach);

// The coverage of a premultiplied picture, row by row.
std::vector<float> coverageOf(const QImage& picture);

// A width × height plane of coverage blurred by the taps along rows, then along columns; what lies
// beyond the plane counts as empty.
std::vector<float> blurCoverage(const std::vector<float>& plane, int width, int height, const std::vector<float>& taps);

// The plane painted in `color` (with its alpha), premultiplied.
QImage paintCoverage(const std::vector<float>& plane, int width, int height, const QColor& color);

}  // namespace ui

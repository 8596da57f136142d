/*
 * Lays a lyric line out into a QTextLayout, renders it once as an alpha coverage image at the
 * item's device-pixel size, and turns that coverage into the picture handed to the scene graph.
 * Layout setters call relayout(), which rebuilds the layout and implicit size and marks the
 * coverage stale; look setters call restyle(), which marks only the picture stale.
 * updatePaintNode() redraws the coverage when it is stale or the size or ratio moved, then paints
 * the picture from it: blurred in the base colour, swept column by column, or plain. Nothing is
 * laid out before componentComplete().
 */
#include "playback/lyrics/LyricText.h"

#include "playback/lyrics/LyricRowRules.h"
#include "ui/CoverageBlur.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A layout with the natural width of its widest line and the sum of its line heights, leading
// included.
struct Lines {
    std::unique_ptr<QTextLayout> layout;
    double widest = 0;
    double height = 0;
};

// The text in lines no wider than `width` when it wraps, else one line per paragraph; at most
// LyricText::maxLines lines, the last of them elided when the text goes on.
Lines layOut(QString text, const QFont& font, double width, bool wraps) {
    text = LyricRowRules::boundedText(text);
    // QTextLayout breaks a line at a line separator, not at a newline character, so each newline
    // becomes one.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Without wrapping, or with no width yet, lines get a width too large to break at, so only
    // line separators split them.
    const double lineWidth = wraps && width > 0 ? width : 1e6;
    // At most two passes: a first layout and, when it ran past maxLines, one more with the rest
    // elided into the last line.
    for (bool elided = false;; elided = true) {
        Lines lines{std::make_unique<QTextLayout>(text, font)};
        QTextOption option;
        option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        lines.layout->setTextOption(option);
        lines.layout->setCacheEnabled(true);
        lines.layout->beginLayout();
        qsizetype lastStart = 0;
        bool more = false;
        for (QTextLine line = lines.layout->createLine(); line.isValid(); line = lines.layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, lines.height));
            lines.height += line.height();
            lines.widest = std::max(lines.widest, line.naturalTextWidth());
            // Stops after the maxLines-th line; `more` is true when text remains beyond it, which
            // sends the loop to its elided pass.
            if (lines.layout->lineCount() == LyricText::maxLines) {
                lastStart = line.textStart();
                more = line.textStart() + line.textLength() < text.size();
                break;
            }
        }
        lines.layout->endLayout();
        if (!more || elided) return lines;
        // The last line shows the start of the rest and an ellipsis.
        QString rest = text.mid(lastStart);
        // The tail is flattened to one line so that the elided text fits within the last line's
        // width.
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        text = text.left(lastStart) + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, lineWidth);
    }
}

// A font given in points reports a pixel size of -1; QFontInfo resolves the size actually used.
int pixelSizeOf(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

// One line that fits `width`: shrunk step by step down to 60 % of the font's size, then elided.
Lines fitOnOneLine(const QString& whole, QFont font, double width, int& pixelSize) {
    const QString text = LyricRowRules::boundedText(whole);
    pixelSize = pixelSizeOf(font);
    Lines lines = layOut(text, font, 0, false);
    if (width <= 0 || lines.widest <= width) return lines;
    const int smallest = std::max(1, int(std::floor(pixelSize * 0.6)));
    // The first guess scales the size by how much too wide the text is, never below the 60 %
    // floor: at 20 px, with the text 200 wide in 150, the size starts at 15 (floor 12), then steps
    // down one pixel at a time until it fits or reaches the floor.
    int size = std::max(smallest, int(std::floor(pixelSize * width / lines.widest)));
    for (;; --size) {
        font.setPixelSize(size);
        lines = layOut(text, font, 0, false);
        if (lines.widest <= width || size <= smallest) break;
    }
    pixelSize = size;
    // Still too wide at the floor: the text is elided at that smallest size.
    if (lines.widest > width)
        lines = layOut(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width), font, 0, false);
    return lines;
}

}  // namespace

LyricText::LyricText(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

LyricText::~LyricText() = default;

void LyricText::setText(const QString& text) {
    // Each setter returns early on an unchanged value, so a repeated assignment lays out or paints
    // nothing.
    if (text == text_) return;
    text_ = text;
    relayout();
}

void LyricText::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    relayout();
}

void LyricText::setSingleLine(bool single) {
    if (single == singleLine_) return;
    singleLine_ = single;
    relayout();
}

void LyricText::setAvailableWidth(double width) {
    if (width == availableWidth_) return;
    availableWidth_ = width;
    relayout();
}

void LyricText::setPadding(double padding) {
    if (padding == padding_) return;
    padding_ = padding;
    relayout();
}

void LyricText::setHorizontalAlignment(int alignment) {
    // Only the horizontal bits are kept and compared, so a change in the vertical bits alone does
    // nothing.
    const auto horizontal = Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask;
    if (horizontal == alignment_) return;
    alignment_ = horizontal;
    relayout();
    // relayout() emits only layoutChanged, so this property's own notify signal is emitted here.
    Q_EMIT lookChanged();
}

void LyricText::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    restyle();
}

void LyricText::setHighlightColor(const QColor& color) {
    if (color == highlightColor_) return;
    highlightColor_ = color;
    restyle();
}

void LyricText::setBlurRadius(double radius) {
    if (radius == blurRadius_) return;
    blurRadius_ = radius;
    restyle();
}

void LyricText::setSwept(bool swept) {
    if (swept == swept_) return;
    swept_ = swept;
    restyle();
}

void LyricText::setFadeStart(double fraction) {
    if (fraction == fadeStart_) return;
    fadeStart_ = fraction;
    // The fades matter only to the swept picture; an unswept line just reports the new value.
    if (swept_)
        restyle();
    else
        Q_EMIT lookChanged();
}

void LyricText::setFadeEnd(double fraction) {
    if (fraction == fadeEnd_) return;
    fadeEnd_ = fraction;
    if (swept_)
        restyle();
    else
        Q_EMIT lookChanged();
}

void LyricText::componentComplete() {
    QQuickItem::componentComplete();
    // Setters called before completion only signal; the first real layout is made here.
    relayout();
}

void LyricText::restyle() {
    repaint();
    Q_EMIT lookChanged();
}

void LyricText::repaint() {
    pictureDirty_ = true;
    update();
}

void LyricText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The picture is sized to the item, so only a size change, not a move, needs a new one.
    if (newGeometry.size() != oldGeometry.size()) repaint();
}

void LyricText::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // A new ratio or window changes the device-pixel size, and updatePaintNode then renders the
    // coverage again at it.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) repaint();
}

QSGNode* LyricText::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize size(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // Before the first layout or at zero size, no node is kept.
    if (!layout_ || size.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture, so the picture must be handed over even when nothing else
        // changed.
        pictureDirty_ = true;
    }
    if (pictureDirty_) {
        // The coverage is redrawn only for a new layout or a new device size; a look change reuses
        // it and repaints only the picture.
        if (coverageDirty_ || coverage_.size() != size || coverage_.devicePixelRatio() != ratio) {
            coverage_ = renderCoverage(size, ratio);
            coverageDirty_ = false;
        }
        paintPicture();
        node->setTexture(window()->createTextureFromImage(picture_));
        pictureDirty_ = false;
    }
    // The rect is in logical pixels, taken from the rounded-up device size, so the texture maps
    // one to one onto device pixels.
    node->setRect(QRectF(0, 0, size.width() / ratio, size.height() / ratio));
    return node;
}

void LyricText::relayout() {
    Q_EMIT layoutChanged();
    // Signals first so that bindings see the change, but lays out only once the component is
    // complete.
    if (!isComponentComplete()) return;
    Lines lines;
    int pixelSize = pixelSizeOf(font_);
    if (singleLine_)
        lines = fitOnOneLine(text_, font_, availableWidth_, pixelSize);
    else
        lines = layOut(text_, font_, availableWidth_, true);
    // Each line in its place across the widest one.
    for (int i = 0; i < lines.layout->lineCount(); ++i) {
        QTextLine line = lines.layout->lineAt(i);
        const double room = lines.widest - line.naturalTextWidth();
        const double x = alignment_ & Qt::AlignHCenter ? room / 2 : alignment_ & Qt::AlignRight ? room : 0;
        line.setPosition(QPointF(x, line.position().y()));
    }
    layout_ = std::move(lines.layout);
    contentWidth_ = lines.widest;
    textHeight_ = lines.height;
    shownPixelSize_ = pixelSize;
    // Padding on every side leaves room for the blur.
    setImplicitSize(contentWidth_ + 2 * padding_, textHeight_ + 2 * padding_);
    coverageDirty_ = true;
    repaint();
    Q_EMIT laidOut();
}

double LyricText::boxLeft() const { return padding_; }

QImage LyricText::renderCoverage(QSize size, qreal ratio) const {
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.setDevicePixelRatio(ratio);
    // QImage leaves new pixel data uninitialised, so it is cleared to transparent before drawing.
    std::memset(coverage.bits(), 0, size_t(coverage.sizeInBytes()));
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only the alpha of this image is read later; the colour is applied when the picture is
    // painted.
    painter.setPen(Qt::black);
    layout_->draw(&painter, QPointF(padding_, padding_));
    return coverage;
}

QRgb LyricText::sweepColour(double t, double fadeStart, double fadeEnd, const QColor& base, const QColor& highlight) {
    // keep is the highlight's share: 1 up to fadeStart, 0 from fadeEnd, linear between, so
    // fadeStart 0.4 and fadeEnd 0.6 at t 0.5 give 0.5. With equal stops the middle branch is never
    // reached, so nothing is divided by zero.
    const double keep = t <= fadeStart ? 1.0 : t >= fadeEnd ? 0.0 : 1.0 - (t - fadeStart) / (fadeEnd - fadeStart);
    const auto mixed = [&](double b, double h) {
        // Each channel is multiplied by its colour's alpha before mixing, so the result is already
        // premultiplied; the alpha channel mixes 1 times each alpha.
        return qRound(255 * (b * base.alphaF() * (1 - keep) + h * highlight.alphaF() * keep));
    };
    return qRgba(mixed(base.redF(), highlight.redF()), mixed(base.greenF(), highlight.greenF()),
                 mixed(base.blueF(), highlight.blueF()), mixed(1, 1));
}

void LyricText::paintPicture() {
    const int width = coverage_.width(), height = coverage_.height();
    // A swept line is never blurred, and the blurred one is drawn in the base colour only.
    if (blurRadius_ > 0 && !swept_) {
        const std::vector<float> taps = ui::gaussianTaps(blurRadius_, blurReach);
        picture_ =
            ui::paintCoverage(ui::blurCoverage(ui::coverageOf(coverage_), width, height, taps), width, height, color_);
        picture_.setDevicePixelRatio(coverage_.devicePixelRatio());
        return;
    }
    // The colour of each column (premultiplied), laid on the text's coverage. The sweep's stops are
    // fractions of the box, taken at the middle of each device pixel.
    std::vector<QRgb> colours(size_t(width), qPremultiply(color_.rgba()));
    if (swept_) {
        const double ratio = coverage_.devicePixelRatio();
        for (int x = 0; x < width; ++x) {
            // t is the pixel centre's logical position across the box: at ratio 2, pixel 9 sits at
            // 4.75, and with padding 4 and content width 100 that gives 0.0075. The max guards
            // against dividing by zero for empty text.
            const double t = ((x + 0.5) / ratio - boxLeft()) / std::max(contentWidth_, 1e-6);
            colours[size_t(x)] = sweepColour(t, fadeStart_, fadeEnd_, color_, highlightColor_);
        }
    }
    // A shared or differently sized buffer is replaced rather than written, since writing into a
    // shared QImage would first copy pixels that are about to be overwritten.
    if (picture_.size() != coverage_.size() || !picture_.isDetached())
        picture_ = QImage(coverage_.size(), QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(coverage_.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        const auto* covered = reinterpret_cast<const QRgb*>(coverage_.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint alpha = qAlpha(covered[x]);
            const QRgb colour = colours[size_t(x)];
            // Each premultiplied channel is scaled by the coverage alpha and rounded: a channel of
            // 200 at coverage 128 gives (25600 + 127) / 255 = 100.
            line[x] = alpha == 0
                          ? 0
                          : qRgba(int(qRed(colour) * alpha + 127) / 255, int(qGreen(colour) * alpha + 127) / 255,
                                  int(qBlue(colour) * alpha + 127) / 255, int(qAlpha(colour) * alpha + 127) / 255);
        }
    }
}

#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One lyric line as the lyrics views draw it: laid out once, then painted sharp, blurred, or swept. Idle
// lines are blurred by their distance from the active one: the blurred picture is made when the line,
// its look or its radius changes and kept until then. The active line is painted in `highlightColor`
// from the leading edge of its box up to `fadeStart`, blending into `color` by `fadeEnd` (fractions of
// the box: the part of the item its lines span), so the sung and the unsung part can never be laid
// out apart. Everything is painted by the processor into a picture the scene graph keeps, so the item
// looks the same under every renderer, and a frame repaints only the rows that changed. The picture is
// painted into one kept buffer and handed to the scene graph as it is: no pixmap is made, filled or
// converted per frame.
//
// The text wraps at `availableWidth` onto at most `maxLines` lines, the last one elided when the text
// goes on, or as `singleLine` is shrunk to fit down to 60 % of its size and then elided; a text beyond
// LyricRowRules::maxShownCharacters is cut first. So the picture of one line stays small whatever it
// holds. The item is the box grown by `padding` on every side, room for the blur; its implicit size is
// its size.
class LyricText : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY layoutChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY layoutChanged)
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine NOTIFY layoutChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY layoutChanged)
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY lookChanged)
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY lookChanged)
    Q_PROPERTY(bool swept READ swept WRITE setSwept NOTIFY lookChanged)
    Q_PROPERTY(double fadeStart READ fadeStart WRITE setFadeStart NOTIFY lookChanged)
    Q_PROPERTY(double fadeEnd READ fadeEnd WRITE setFadeEnd NOTIFY lookChanged)
    // The width of the widest line, across which the others are aligned (the box).
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY laidOut)

public:
    explicit LyricText(QQuickItem* parent = nullptr);
    ~LyricText() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    bool singleLine() const { return singleLine_; }
    void setSingleLine(bool single);
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double width);
    double padding() const { return padding_; }
    void setPadding(double padding);
    int horizontalAlignment() const { return int(alignment_); }
    void setHorizontalAlignment(int alignment);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QColor& color);
    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double radius);
    bool swept() const { return swept_; }
    void setSwept(bool swept);
    double fadeStart() const { return fadeStart_; }
    void setFadeStart(double fraction);
    double fadeEnd() const { return fadeEnd_; }
    void setFadeEnd(double fraction);

    double contentWidth() const { return contentWidth_; }
    int shownPixelSize() const { return shownPixelSize_; }  // the pixel size the text was laid out at

    // The colour, premultiplied, at `t` across the box of a line swept up to `fadeStart` and blending
    // into the base colour by `fadeEnd` (fractions of the box).
    static QRgb sweepColour(double t, double fadeStart, double fadeEnd, const QColor& base, const QColor& highlight);

    static constexpr int maxLines = 24;

    // How far the blur reaches, in device pixels each way (the Gaussian's deviation is the radius).
    static constexpr int blurReach = 4;

Q_SIGNALS:
    void layoutChanged();
    void lookChanged();
    void laidOut();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void relayout();
    void restyle();
    void repaint();
    // Where the box of the lines begins, from the item's left edge.
    double boxLeft() const;
    // The text in black on transparent, at the item's size in device pixels.
    QImage renderCoverage(QSize size, qreal ratio) const;
    // The line as it looks now, from the coverage: blurred, swept, or in its colour.
    void paintPicture();

    QString text_;
    QFont font_;
    bool singleLine_ = false;
    double availableWidth_ = 0;
    double padding_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QColor color_ = Qt::black;
    QColor highlightColor_ = Qt::white;
    double blurRadius_ = 0;
    bool swept_ = false;
    double fadeStart_ = 0;
    double fadeEnd_ = 0;

    std::unique_ptr<QTextLayout> layout_;
    double contentWidth_ = 0;
    double textHeight_ = 0;
    int shownPixelSize_ = 0;

    QImage coverage_;  // made again when the layout or the size changes
    bool coverageDirty_ = true;
    QImage picture_;  // the last one painted, its buffer reused while the size stays
    bool pictureDirty_ = true;
};

#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow under a rounded cover: a rounded rectangle's coverage blurred by a Gaussian and painted
// in one colour. The cover is opaque inside its rounded frame whether it shows a picture or the
// placeholder, so the shadow depends only on the frame's size: it is made once per size, a texture the
// scene graph keeps, with no layer or shader of its own.
//
// The item extends `reach` beyond the cover's frame on every side; the cover's frame is its bounds inset
// by `reach`. An offset is the item's position.
class CoverShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(int reach READ radius NOTIFY shapeChanged)

public:
    explicit CoverShadow(QQuickItem* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    int radius() const { return radius_; }
    void setRadius(int radius);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The shadow of a `frame` of device pixels with rounded corners, blurred over `radius` pixels on each
    // side (a Gaussian of deviation (radius + 1) / 3.3333 over 2 × radius + 1 taps), in `color` with its
    // alpha; the image is the frame grown by `radius` on every side.
    static QImage render(QSize frame, double cornerRadius, int radius, const QColor& color);

Q_SIGNALS:
    void shapeChanged();

private:
    void reshape();

    double cornerRadius_ = 0;
    int radius_ = 4;
    QColor color_ = QColor(0, 0, 0, 84);
    QImage image_;  // the last one painted, kept while the size and shape stay
};

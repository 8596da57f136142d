/*
 * A Qt Quick item that paints one theme icon, looked up through SystemSymbols, recoloured to a
 * single colour and centred in its box. Each setter returns early on an unchanged value; otherwise
 * it stores the value, schedules a repaint and emits its signal, and setSize also resets the
 * implicit size so layouts follow. paint asks the static render for a square image in device
 * pixels and draws it at the window's pixel ratio.
 */
#include "ui/SymbolIcon.h"

#include "ui/SystemSymbols.h"

#include <QIcon>
#include <QPainter>
#include <QQuickWindow>

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void SymbolIcon::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
    Q_EMIT symbolChanged();
}

void SymbolIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    Q_EMIT colorChanged();
}

void SymbolIcon::setSize(double size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    update();
    Q_EMIT sizeChanged();
}

QImage SymbolIcon::render(const QString& symbol, const QColor& color, int pixels) {
    const QIcon icon = QIcon::fromTheme(SystemSymbols::iconName(symbol));
    // A null image is returned when the theme has no icon or the side is zero or negative, and
    // paint then draws nothing.
    if (icon.isNull() || pixels <= 0) return {};
    // `pixels` are device pixels already: at ratio 1, or the pixmap grows by the display's scale.
    QImage image =
        icon.pixmap(QSize(pixels, pixels), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Symbolic icons are one shape: keep its coverage, paint it in our colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

void SymbolIcon::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // At ratio 2, a 13 by 20 item asks for qRound(13 * 2) = 26 pixels; that image is drawn as 13
    // logical pixels, 0 in from the left and (20 - 13) / 2 = 3.5 from the top.
    const int side = qRound(qMin(width(), height()) * ratio);
    QImage image = render(symbol_, color_, side);
    if (image.isNull()) return;
    image.setDevicePixelRatio(ratio);
    const QSizeF drawn(image.width() / ratio, image.height() / ratio);
    painter->drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), image);
}

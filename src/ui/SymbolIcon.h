#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A symbol of SystemSymbols drawn in one colour at a pixel size (the size of the font it stands beside).
class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double size() const { return size_; }
    void setSize(double size);

    void paint(QPainter* painter) override;

    // The icon of `symbol` as a one-colour image of `pixels` square (null when the theme lacks it).
    static QImage render(const QString& symbol, const QColor& color, int pixels);

Q_SIGNALS:
    void symbolChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString symbol_;
    QColor color_ = Qt::black;
    double size_ = 13;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The look every window shares: the text styles and the colours the views name. Sizes are pixel sizes
// (a point of the design is one pixel here, whatever the screen's DPI). Text is drawn in the desktop's
// font and falls back to Noto CJK for Chinese and Japanese; time texts use a family whose digits all have
// the same width.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont title3 READ title3 CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)
    Q_PROPERTY(QFont subheadline READ subheadline CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont caption2 READ caption2 CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
    // The tints the views share, made from the three colours above.
    Q_PROPERTY(QColor selection READ selection NOTIFY colorsChanged)
    Q_PROPERTY(QColor inactiveSelection READ inactiveSelection NOTIFY colorsChanged)
    Q_PROPERTY(QColor queued READ queued NOTIFY colorsChanged)
    Q_PROPERTY(QColor chip READ chip NOTIFY colorsChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY colorsChanged)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor placeholderFill READ placeholderFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor sheetSurface READ sheetSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor sheetDim READ sheetDim CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    enum class TextStyle {
        largeTitle,
        title,
        title2,
        title3,
        headline,
        body,
        callout,
        subheadline,
        footnote,
        caption,
        caption2
    };

    static QFont font(TextStyle style);
    // The system font at a pixel size and weight, with the CJK fallback.
    static QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);
    // `base` with digits of equal width, for times and counters.
    static QFont monospacedDigits(QFont base);

    static QColor primaryColor();
    static QColor secondaryColor();
    static QColor accentColor();
    // `color` with the opacity `alpha` in place of its own.
    static QColor tint(QColor color, double alpha);

    // The family that covers Chinese and Japanese text, and the one with tabular digits.
    static const QString cjkFamily;
    static const QString digitsFamily;
    // The desktop's own font family, which draws Latin text and punctuation in every UI language; the
    // fallback family where the desktop's font is itself a CJK one.
    static QString latinFamily();
    static const QString latinFallbackFamily;

    Q_INVOKABLE QFont system(double pixelSize, int weight = QFont::Normal) const {
        return systemFont(pixelSize, QFont::Weight(weight));
    }
    Q_INVOKABLE QFont digits(const QFont& base) const { return monospacedDigits(base); }

    QFont title3() const { return font(TextStyle::title3); }
    QFont headline() const { return font(TextStyle::headline); }
    QFont body() const { return font(TextStyle::body); }
    QFont callout() const { return font(TextStyle::callout); }
    QFont subheadline() const { return font(TextStyle::subheadline); }
    QFont caption() const { return font(TextStyle::caption); }
    QFont caption2() const { return font(TextStyle::caption2); }
    QColor primary() const { return primaryColor(); }
    QColor secondary() const { return secondaryColor(); }
    QColor accent() const { return accentColor(); }
    QColor selection() const { return tint(accentColor(), 0.28); }  // selected rows of a focused list
    QColor inactiveSelection() const { return tint(accentColor(), 0.16); }
    QColor queued() const { return tint(accentColor(), 0.18); }
    QColor chip() const { return tint(accentColor(), 0.15); }
    QColor separator() const { return tint(secondaryColor(), 0.3); }
    QColor fieldFill() const { return tint(secondaryColor(), 0.08); }
    QColor placeholderFill() const { return tint(secondaryColor(), 0.15); }
    QColor sheetSurface() const;                              // a modal sheet stands out from the window behind it
    QColor sheetDim() const { return QColor(0, 0, 0, 102); }  // the window behind a modal sheet

Q_SIGNALS:
    void colorsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

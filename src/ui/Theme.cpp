#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

const QString Theme::cjkFamily = QStringLiteral("Noto Sans CJK SC");
const QString Theme::digitsFamily = QStringLiteral("DejaVu Sans");
const QString Theme::latinFallbackFamily = QStringLiteral("DejaVu Sans");

namespace {

struct StyleSpec {
    double pixelSize;
    QFont::Weight weight;
};

// The desktop text styles, by size in points of the original design.
StyleSpec specOf(Theme::TextStyle style) {
    switch (style) {
    case Theme::TextStyle::largeTitle: return {26, QFont::Normal};
    case Theme::TextStyle::title: return {22, QFont::Normal};
    case Theme::TextStyle::title2: return {17, QFont::Normal};
    case Theme::TextStyle::title3: return {15, QFont::Normal};
    case Theme::TextStyle::headline: return {13, QFont::Bold};
    case Theme::TextStyle::body: return {13, QFont::Normal};
    case Theme::TextStyle::callout: return {12, QFont::Normal};
    case Theme::TextStyle::subheadline: return {11, QFont::Normal};
    case Theme::TextStyle::footnote: return {10, QFont::Normal};
    case Theme::TextStyle::caption: return {10, QFont::Normal};
    case Theme::TextStyle::caption2: return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

bool coversCjk(const QString& family) {
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    return systems.contains(QFontDatabase::SimplifiedChinese) || systems.contains(QFontDatabase::Japanese);
}

QPalette palette() { return qGuiApp ? QGuiApplication::palette() : QPalette(); }

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
    if (qGuiApp) qGuiApp->installEventFilter(this);
}

QFont Theme::font(TextStyle style) {
    const StyleSpec spec = specOf(style);
    return systemFont(spec.pixelSize, spec.weight);
}

QString Theme::latinFamily() {
    // Cached for the application font it was found for: the views ask for fonts in their bindings.
    static QString requested;
    static QString resolved;
    if (!qGuiApp) return latinFallbackFamily;  // no font database to ask
    const QFont font = QGuiApplication::font();
    if (resolved.isEmpty() || font.family() != requested) {
        requested = font.family();
        // A list of families is matched by real names only, so an alias such as "Sans Serif" would be
        // passed over and every glyph, Latin quotes too, would come from the CJK family.
        resolved = QFontInfo(font).family();
        if (resolved.isEmpty() || coversCjk(resolved)) resolved = latinFallbackFamily;
    }
    return resolved;
}

QFont Theme::systemFont(double pixelSize, QFont::Weight weight) {
    QFont font = qGuiApp ? QGuiApplication::font() : QFont();
    font.setFamilies({latinFamily(), cjkFamily});
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont Theme::monospacedDigits(QFont base) {
    QStringList families = base.families();
    if (families.isEmpty()) families = {base.family()};
    families.removeAll(digitsFamily);
    families.prepend(digitsFamily);
    base.setFamilies(families);
    return base;
}

QColor Theme::primaryColor() { return palette().color(QPalette::WindowText); }

QColor Theme::secondaryColor() {
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.5f);
    return color;
}

QColor Theme::accentColor() { return palette().color(QPalette::Highlight); }

QColor Theme::tint(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor Theme::sheetSurface() const {
    const QColor window = palette().color(QPalette::Window);
    // Lighter than the window in a light palette, a step brighter in a dark one.
    return window.lightness() > 128 ? palette().color(QPalette::Base) : window.lighter(135);
}

// The colours follow the desktop's palette, light or dark.
bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) Q_EMIT colorsChanged();
    return QObject::eventFilter(watched, event);
}

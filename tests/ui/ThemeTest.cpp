#include "ui/SymbolIcon.h"
#include "ui/SystemSymbols.h"
#include "ui/Theme.h"
#include "ui/UiSetup.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The families that actually draw `text` in `font`, after fallback, sorted.
QStringList familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        if (!run.glyphIndexes().isEmpty()) families << run.rawFont().familyName();
    families.removeDuplicates();
    families.sort();
    return families;
}

// Whether this process has `name` set to `value`. When it has not, the current test runs again in a
// process of its own that has (LC_ALL left out, so LANG counts), its outcome becomes this test's, and the
// caller returns.
bool inProcessWith(const char* name, const QByteArray& value) {
    if (qgetenv(name) == value) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    environment.remove(QStringLiteral("LC_ALL"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    return false;
}

}  // namespace

TEST(SystemSymbols, EverySymbolHasAnIconInTheInstalledTheme) {
    ASSERT_EQ(QIcon::themeName(), SystemSymbols::themeName);
    for (const auto& [symbol, icon] : SystemSymbols::table()) {
        EXPECT_TRUE(QIcon::hasThemeIcon(icon)) << symbol.toStdString() << " -> " << icon.toStdString();
        const QImage image = SymbolIcon::render(symbol, Qt::red, 22);
        ASSERT_FALSE(image.isNull()) << symbol.toStdString();
        // Drawn in the colour asked for, and not a blank square.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0) continue;
                ++painted;
                EXPECT_EQ(pixel.green(), 0) << symbol.toStdString();
            }
        EXPECT_GT(painted, 10) << symbol.toStdString();
        EXPECT_LT(painted, 22 * 22) << symbol.toStdString();
    }
    EXPECT_EQ(SystemSymbols::iconName(u"no.such.symbol"), QStringLiteral("image-missing"));
}

// On a display scaled to twice the size an icon asked for in device pixels is that many pixels: a
// bigger one is cut by its item. The test runs again in a process of its own at that scale.
TEST(SystemSymbols, OnAScaledDisplayAnIconIsAsManyPixelsAsAskedFor) {
    if (!inProcessWith("QT_SCALE_FACTOR", "2")) return;
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    EXPECT_EQ(SymbolIcon::render(QStringLiteral("music.note"), Qt::black, 40).size(), QSize(40, 40));
}

// Sizes in pixels, not points: a text takes the same room whatever DPI the display reports.
TEST(Theme, TextStylesArePixelSizes) {
    using Style = Theme::TextStyle;
    for (const Style style : {Style::largeTitle, Style::title, Style::title2, Style::title3, Style::headline, Style::body,
                              Style::callout, Style::subheadline, Style::footnote, Style::caption, Style::caption2}) {
        const QFont font = Theme::font(style);
        EXPECT_GT(font.pixelSize(), 0) << int(style);
        EXPECT_EQ(font.pointSize(), -1) << int(style);
    }
}

TEST(Theme, ChineseTextIsDrawnWithNotoCjk) {
    ASSERT_TRUE(QFontDatabase::families().contains(Theme::cjkFamily));
    const QFont body = Theme::font(Theme::TextStyle::body);
    EXPECT_EQ(familiesDrawing(QStringLiteral("桌面歌词"), body), QStringList{Theme::cjkFamily});
    EXPECT_EQ(familiesDrawing(QStringLiteral("未知艺人 — Song"), body), (QStringList{Theme::latinFamily(), Theme::cjkFamily}));
}

// Quotes around Latin text come from the Latin family, as narrow as its letters: the CJK family's quotes
// are a full em wide and leave a gap inside them. Checked through the font a Qt Quick text is given.
TEST(Theme, LatinQuotesComeFromTheDesktopsFont) {
    const QString latin = Theme::latinFamily();
    EXPECT_FALSE(latin.startsWith(QStringLiteral("Noto Sans CJK"))) << latin.toStdString();
    EXPECT_EQ(latin, QFontInfo(QGuiApplication::font()).family()) << "the desktop's font, not an alias of it";
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tundra.Ui\nText { font: Theme.body }", QUrl());
    std::unique_ptr<QObject> text(component.create());
    ASSERT_TRUE(text) << component.errorString().toStdString();
    const QFont font = text->property("font").value<QFont>();
    QFont latinOnly = font;
    latinOnly.setFamilies({latin});
    for (const QString& quoted : {QStringLiteral("„Lieblingslieder“"), QStringLiteral("Cannot play “Moonlight”"),
                                  QStringLiteral("« Chansons »"), QStringLiteral("Ne mogu „Pjesma”")}) {
        SCOPED_TRACE(quoted.toStdString());
        EXPECT_EQ(familiesDrawing(quoted, font), QStringList{latin});
        text->setProperty("text", quoted);
        EXPECT_DOUBLE_EQ(text->property("contentWidth").toDouble(), QFontMetricsF(latinOnly).horizontalAdvance(quoted));
    }
    // In Chinese text the quotes around a Latin name are the Latin family's too; the Chinese stays Noto's.
    const QStringList mixed = familiesDrawing(QStringLiteral("无法播放“Moonlight”"), font);
    EXPECT_EQ(mixed, (QStringList{latin, Theme::cjkFamily})) << mixed.join(',').toStdString();
    EXPECT_EQ(familiesDrawing(QStringLiteral("“"), font), QStringList{latin});
}

// Where the desktop's font is itself a CJK one (a Chinese system locale), Latin text and quotes come
// from the Latin fallback family. The test runs again in a process of its own under that locale.
TEST(Theme, UnderAChineseSystemLocaleLatinQuotesStillComeFromALatinFont) {
    if (!inProcessWith("LANG", "zh_CN.UTF-8")) return;
    ASSERT_TRUE(QFontInfo(QGuiApplication::font()).family().startsWith(QStringLiteral("Noto Sans CJK")))
        << "fontconfig gives the CJK family for the desktop's font under this locale";
    EXPECT_EQ(Theme::latinFamily(), Theme::latinFallbackFamily);
    const QFont body = Theme::font(Theme::TextStyle::body);
    EXPECT_EQ(familiesDrawing(QStringLiteral("„Lieblingslieder“"), body), QStringList{Theme::latinFallbackFamily});
    EXPECT_EQ(familiesDrawing(QStringLiteral("桌面歌词"), body), QStringList{Theme::cjkFamily});
}

TEST(Theme, MonospacedDigitsHaveOneWidth) {
    for (double size : {10.0, 14.28, 34.0}) {
        const QFontMetricsF metrics(Theme::monospacedDigits(Theme::systemFont(size)));
        const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit << " at " << size;
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("1:11")), metrics.horizontalAdvance(QStringLiteral("0:00")));
    }
}

TEST(Theme, SecondaryIsThePrimaryTextColourHalfTransparent) {
    const QColor primary = Theme::primaryColor();
    const QColor secondary = Theme::secondaryColor();
    EXPECT_EQ(secondary.rgb(), primary.rgb());
    EXPECT_NEAR(secondary.alphaF(), 0.5, 0.01);
}

TEST(UiSetup, AWaylandSessionWithX11UsesX11UnlessThePlatformWasChosen) {
    const struct {
        const char* chosen;
        const char* wayland;
        const char* display;
        const char* request;
    } cases[] = {
        {"", "wayland-0", ":0", "xcb"},
        {"wayland", "wayland-0", ":0", ""},
        {"", "wayland-0", "", ""},  // no XWayland: nothing else to ask for
        {"", "", ":0", ""},         // an X11 session already
        {"offscreen", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::platformToRequest(c.chosen, c.wayland, c.display), QByteArray(c.request)) << c.chosen << "|" << c.wayland << "|" << c.display;
}

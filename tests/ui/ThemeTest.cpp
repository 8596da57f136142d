#include "ui/SymbolIcon.h"
#include "ui/SystemSymbols.h"
#include "ui/Theme.h"
#include "ui/UiSetup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The families that actually draw `text` in `font`, after fallback.
QStringList familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    return families;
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
    if (qgetenv("QT_SCALE_FACTOR") != "2") {
        QProcess scaled;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        scaled.setProcessEnvironment(environment);
        scaled.setProcessChannelMode(QProcess::MergedChannels);
        scaled.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=SystemSymbols.OnAScaledDisplayAnIconIsAsManyPixelsAsAskedFor")});
        ASSERT_TRUE(scaled.waitForFinished(120000));
        EXPECT_EQ(scaled.exitCode(), 0) << scaled.readAll().toStdString();
        return;
    }
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    EXPECT_EQ(SymbolIcon::render(QStringLiteral("music.note"), Qt::black, 40).size(), QSize(40, 40));
}

TEST(Theme, TextStylesArePixelSizes) {
    const struct {
        Theme::TextStyle style;
        int pixels;
        bool bold;
    } cases[] = {
        {Theme::TextStyle::largeTitle, 26, false}, {Theme::TextStyle::title, 22, false},
        {Theme::TextStyle::title2, 17, false},     {Theme::TextStyle::title3, 15, false},
        {Theme::TextStyle::headline, 13, true},    {Theme::TextStyle::body, 13, false},
        {Theme::TextStyle::callout, 12, false},    {Theme::TextStyle::subheadline, 11, false},
        {Theme::TextStyle::footnote, 10, false},   {Theme::TextStyle::caption, 10, false},
        {Theme::TextStyle::caption2, 10, false},
    };
    for (const auto& c : cases) {
        const QFont font = Theme::font(c.style);
        EXPECT_EQ(font.pixelSize(), c.pixels) << int(c.style);
        EXPECT_EQ(font.weight() >= QFont::Bold, c.bold) << int(c.style);
    }
}

TEST(Theme, ChineseTextIsDrawnWithNotoCjk) {
    ASSERT_TRUE(QFontDatabase::families().contains(Theme::cjkFamily));
    for (const QString& text : {QStringLiteral("桌面歌词"), QStringLiteral("未知艺人 — Song")}) {
        const QStringList families = familiesDrawing(text, Theme::font(Theme::TextStyle::body));
        ASSERT_FALSE(families.isEmpty());
        EXPECT_TRUE(families.first().startsWith(QStringLiteral("Noto Sans CJK"))) << families.join(',').toStdString();
    }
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

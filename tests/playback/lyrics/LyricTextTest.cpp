#include "playback/lyrics/LyricText.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "ui/UiSetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A line of full blocks (a solid bar, 1 to 4 device pixels of blur around it show the Gaussian plainly)
// in white on black, drawn by the real renderer.
class LyricTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<QQuickView>();
        ui::prepareEngine(*view->engine());
        view->setColor(Qt::black);
        view->resize(320, 80);
        QQmlComponent component(view->engine());
        component.setData(R"(
            import QtQuick
            import Tundra.Playback
            LyricText {
                x: 10; y: 10
                width: implicitWidth; height: implicitHeight
                padding: 6
                text: "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
                font.family: "DejaVu Sans"
                font.pixelSize: 24
                color: "white"
            })", QUrl(QStringLiteral("qrc:/lyric-text-test.qml")));
        line.reset(qobject_cast<LyricText*>(component.create()));
        ASSERT_TRUE(line) << component.errorString().toStdString();
        line->setParentItem(view->contentItem());
        showAndWait(*view);
    }

    QImage grab() { return view->grabWindow(); }

    // The bar's box in the window: the columns and rows its blocks cover at least half.
    QRect inked(const QImage& image) const {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) >= 128) box |= QRect(x, y, 1, 1);
        return box;
    }

    std::unique_ptr<QQuickView> view;
    std::unique_ptr<LyricText> line;
};

// The level a 9 × 9 Gaussian of deviation `sigma` (the blur reaches four device pixels each way) gives at
// (x, y) of the sharp picture.
int blurredAt(const QImage& sharp, double sigma, int x, int y) {
    double sum = 0, total = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const double weight = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            total += weight;
            sum += weight * qGray(sharp.pixel(x + dx, y + dy));
        }
    return int(std::lround(sum / total));
}

}  // namespace

TEST_F(LyricTextTest, ABlurredLineIsTheGaussianOfTheSharpOneAndIsMadeAgainWhenItsRadiusOrTextChanges) {
    const QImage sharp = grab();
    const QRect bar = inked(sharp);
    ASSERT_GT(bar.width(), 60);
    ASSERT_GT(bar.height(), 10);
    const int middle = bar.center().y();

    for (double radius : {0.8, 1.6, 0.4}) {
        line->setBlurRadius(radius);
        const auto matches = [&](const QImage& image) {
            for (int x = bar.left() - 5; x <= bar.left() + 5; ++x)
                if (std::abs(qGray(image.pixel(x, middle)) - blurredAt(sharp, radius, x, middle)) > 4) return false;
            for (int y = bar.top() - 5; y <= bar.top() + 5; ++y)
                if (std::abs(qGray(image.pixel(bar.center().x(), y)) - blurredAt(sharp, radius, bar.center().x(), y)) > 4)
                    return false;
            return true;
        };
        EXPECT_TRUE(waitUntil([&] { return matches(grab()); })) << "radius " << radius;
    }
    const QImage blurred = grab();
    EXPECT_GT(qGray(blurred.pixel(bar.center().x(), middle)), 250) << "the middle of the bar stays white";
    EXPECT_EQ(qGray(blurred.pixel(bar.left() - 6, middle)), 0) << "the blur reaches four pixels";

    line->setText(QStringLiteral("\u2588\u2588"));
    EXPECT_TRUE(waitUntil([&] { return qGray(grab().pixel(bar.right() - 4, middle)) == 0; })) << "the blur kept its old text";
}

TEST_F(LyricTextTest, TheSweepPaintsTheSungPartInTheHighlightAndBlendsIntoTheBaseAcrossTheBox) {
    // Highlight up to a quarter of the box, blending into half-transparent blue by three quarters.
    line->setColor(QColor::fromRgbF(0, 0, 1, 0.5));
    line->setHighlightColor(Qt::red);
    line->setFadeStart(0.25);
    line->setFadeEnd(0.75);
    line->setSwept(true);
    const double left = line->x() + line->padding(), width = line->contentWidth();
    const int middle = int(line->y() + line->height() / 2);
    const auto at = [&](double t) { return QPoint(int(left + t * width), middle); };
    ASSERT_TRUE(waitUntil([&] { return grab().pixel(at(0.1)) == qRgb(255, 0, 0); })) << "no highlight";
    const QImage image = grab();
    EXPECT_EQ(image.pixel(at(0.2)), qRgb(255, 0, 0));
    // Halfway the premultiplied colours mix evenly: red 0.5 and blue 0.25 over the black window.
    EXPECT_NEAR(qRed(image.pixel(at(0.5))), 128, 8);
    EXPECT_NEAR(qBlue(image.pixel(at(0.5))), 64, 8);
    EXPECT_EQ(image.pixel(at(0.9)), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(QPoint(int(left) - 3, middle)), qRgb(0, 0, 0)) << "no text, no paint";

    // Where the stops meet, one colour gives way to the other at once.
    line->setFadeStart(0.5);
    line->setFadeEnd(0.5);
    ASSERT_TRUE(waitUntil([&] { return grab().pixel(at(0.45)) == qRgb(255, 0, 0); }));
    EXPECT_EQ(grab().pixel(at(0.55)), qRgb(0, 0, 128));
}

TEST(LyricSweep, TheColourAcrossTheBox) {
    const QColor base = QColor::fromRgbF(0, 0, 1, 0.5), highlight = Qt::red;
    struct Case {
        double t, fadeStart, fadeEnd;
        QRgb colour;
    };
    const Case cases[] = {
        {0.0, 0.25, 0.75, qRgba(255, 0, 0, 255)},   // sung
        {0.25, 0.25, 0.75, qRgba(255, 0, 0, 255)},  // at the first stop
        {0.5, 0.25, 0.75, qRgba(128, 0, 64, 191)},  // halfway, premultiplied
        {0.75, 0.25, 0.75, qRgba(0, 0, 128, 128)},  // at the second stop
        {1.0, 0.25, 0.75, qRgba(0, 0, 128, 128)},
        {0.5, 0.5, 0.5, qRgba(255, 0, 0, 255)},     // stops together: a step
        {0.5001, 0.5, 0.5, qRgba(0, 0, 128, 128)},
        {-0.1, 0.0, 0.0, qRgba(255, 0, 0, 255)},    // left of the box, before the sweep begins
        {0.3, 0.0, 0.0, qRgba(0, 0, 128, 128)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LyricText::sweepColour(c.t, c.fadeStart, c.fadeEnd, base, highlight), c.colour) << c.t << " " << c.fadeStart;
}

// Laid out as a lyric line needs: a single line shrinks to fit, down to 60 % of its size, and is then
// elided; a line that may wrap breaks at the width and is as tall as its lines.
TEST(LyricTextLayout, ASingleLineShrinksToFitThenElidesAndAWrappingLineBreaksAtTheWidth) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tundra.Playback
        LyricText { font.family: "DejaVu Sans"; font.pixelSize: 30; padding: 6 })", QUrl(QStringLiteral("qrc:/lyric-layout-test.qml")));
    std::unique_ptr<LyricText> line(qobject_cast<LyricText*>(component.create()));
    ASSERT_TRUE(line) << component.errorString().toStdString();
    const QString words = QStringLiteral("The sun comes over the hill");
    line->setText(words);
    const double natural = line->contentWidth();
    const double oneLine = line->implicitHeight();
    EXPECT_EQ(line->implicitWidth(), natural + 12) << "the padding on both sides";

    line->setSingleLine(true);
    line->setAvailableWidth(natural * 0.8);
    EXPECT_LE(line->contentWidth(), natural * 0.8);
    EXPECT_LT(line->shownPixelSize(), 30);
    EXPECT_GE(line->shownPixelSize(), 22) << "shrunk no more than it needs, about in proportion";

    line->setAvailableWidth(natural * 0.3);
    EXPECT_EQ(line->shownPixelSize(), 18) << "60 % of 30 at the least";
    EXPECT_LE(line->contentWidth(), natural * 0.3) << "then elided";
    EXPECT_GT(line->contentWidth(), natural * 0.15);

    line->setSingleLine(false);
    EXPECT_EQ(line->shownPixelSize(), 30);
    EXPECT_LE(line->contentWidth(), natural * 0.3);
    EXPECT_GE(line->implicitHeight() - 12, 3 * (oneLine - 12)) << "three lines or more at 30 % of the width";
}

TEST(LyricTextLayout, AVeryLongLineIsElidedToABoundedPicture) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tundra.Playback
        LyricText { font.family: "DejaVu Sans"; font.pixelSize: 20; padding: 6; availableWidth: 240 })",
                      QUrl(QStringLiteral("qrc:/lyric-long-test.qml")));
    std::unique_ptr<LyricText> line(qobject_cast<LyricText*>(component.create()));
    ASSERT_TRUE(line) << component.errorString().toStdString();
    line->setText(QStringLiteral("word"));
    const double oneLine = line->implicitHeight() - 12;

    // A megabyte in one line, of words and of one unbroken run, CJK and Latin: at most maxLines lines of
    // the column's width.
    const QString texts[] = {QStringLiteral("the sun comes over the hill ").repeated(40000),
                             QString(1024 * 1024, QLatin1Char('x')), QStringLiteral("被风吹散的约定").repeated(150000)};
    for (const QString& text : texts) {
        line->setSingleLine(false);
        line->setText(text);
        EXPECT_LE(line->contentWidth(), 240);
        EXPECT_LE(line->implicitHeight() - 12, LyricText::maxLines * oneLine * 1.5) << text.left(10).toStdString();
        EXPECT_GE(line->implicitHeight() - 12, (LyricText::maxLines - 1) * oneLine) << "the column is filled";

        line->setSingleLine(true);
        EXPECT_LE(line->contentWidth(), 240);
        EXPECT_LE(line->implicitHeight() - 12, oneLine * 1.5);
    }
}

#include "support/ViewHarness.h"
#include "support/XServer.h"
#include "ui/UiSetup.h"
#include "support/WaitUntil.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sharp white bar with room around it, through an effect of Tundra.Ui, drawn by the real renderer.
QImage drawBar(const QString& effect) {
    auto view = std::make_unique<QQuickView>();
    ui::prepareEngine(*view->engine());
    view->setColor(Qt::black);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(120, 40);
    QQmlComponent component(view->engine());
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Tundra.Ui
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.effect: %1
            Rectangle { x: 20; y: 10; width: 80; height: 20; color: "white" }
        })").arg(effect).toUtf8(), QUrl(QStringLiteral("qrc:/effects-test.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    if (!root) return {};
    root->setParentItem(view->contentItem());
    root->setSize(QSizeF(120, 40));
    showAndWait(*view);
    QImage image = view->grabWindow();
    delete root;
    return image;
}

}  // namespace

// The grey level a Gaussian of standard deviation `sigma`, cut at four pixels each way as the shader
// cuts it, gives at column `x` of a white bar starting at column `edge` on black.
int blurredEdge(double sigma, int x, int edge) {
    double inside = 0;
    double total = 0;
    for (int dx = -4; dx <= 4; ++dx) {
        const double w = std::exp(-dx * dx / (2 * sigma * sigma));
        total += w;
        if (x + dx >= edge) inside += w;
    }
    return int(std::lround(255 * inside / total));
}

TEST(Effects, GaussianBlurSoftensEdgesByItsRadiusAsTheGaussianDoes) {
    const QImage sharp = drawBar(QStringLiteral("GaussianBlur { radius: 0 }"));
    ASSERT_FALSE(sharp.isNull());
    const int y = 20;
    EXPECT_GT(qGray(sharp.pixel(20, y)), 240);
    EXPECT_LT(qGray(sharp.pixel(19, y)), 15);
    // The radii of the lyric lines one to four lines away: the bar's left edge (column 20) spreads as
    // the Gaussian says, the middle stays white.
    for (double radius : {0.4, 0.8, 1.2, 1.6}) {
        const QImage blurred = drawBar(QStringLiteral("GaussianBlur { radius: %1 }").arg(radius));
        ASSERT_FALSE(blurred.isNull());
        for (int x = 16; x <= 23; ++x)
            EXPECT_NEAR(qGray(blurred.pixel(x, y)), blurredEdge(radius, x, 20), 6) << "radius " << radius << " column " << x;
        EXPECT_GT(qGray(blurred.pixel(60, y)), 250);
    }
}

TEST(Effects, AKeptBlurIsMadeAgainWhenItsRadiusOrItsSourceChanges) {
    auto view = std::make_unique<QQuickView>();
    ui::prepareEngine(*view->engine());
    view->setColor(Qt::black);
    view->resize(120, 40);
    QQmlComponent component(view->engine());
    component.setData(R"(
        import QtQuick
        import Tundra.Ui
        Item {
            id: root
            width: 120; height: 40
            property real radius: 0.4
            property alias barWidth: bar.width
            layer.enabled: true
            layer.effect: GaussianBlur { radius: root.radius }
            Rectangle { id: bar; x: 20; y: 10; width: 80; height: 20; color: "white" }
        })", QUrl(QStringLiteral("qrc:/kept-blur-test.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setParentItem(view->contentItem());
    showAndWait(*view);
    const int y = 20;
    EXPECT_NEAR(qGray(view->grabWindow().pixel(19, y)), blurredEdge(0.4, 19, 20), 6);

    root->setProperty("radius", 1.6);
    EXPECT_TRUE(waitUntil([&] { return std::abs(qGray(view->grabWindow().pixel(19, y)) - blurredEdge(1.6, 19, 20)) <= 6; }))
        << "the blur kept its old radius";
    root->setProperty("barWidth", 40);
    EXPECT_TRUE(waitUntil([&] { return qGray(view->grabWindow().pixel(80, y)) < 10; })) << "the blur kept its old source";
    EXPECT_NEAR(qGray(view->grabWindow().pixel(60, y)), blurredEdge(1.6, 60, 0) - blurredEdge(1.6, 60, 60), 6);
}

TEST(Effects, SweepMaskPaintsTheSungPartInTheHighlightAndTheRestInTheBase) {
    // Stops over the whole layer (0 to 120): highlight up to 30, blending into the base by 90.
    const QImage image = drawBar(QStringLiteral(
        "SweepMask { baseColor: Qt.rgba(0, 0, 1, 0.5); highlightColor: \"#ff0000\"; fadeStart: 0.25; fadeEnd: 0.75 }"));
    ASSERT_FALSE(image.isNull());
    const int y = 20;
    EXPECT_EQ(image.pixel(25, y), qRgb(255, 0, 0));
    EXPECT_NEAR(qRed(image.pixel(60, y)), 128, 12);
    EXPECT_NEAR(qBlue(image.pixel(60, y)), 64, 12);
    EXPECT_EQ(image.pixel(95, y), qRgb(0, 0, 128));  // half-transparent blue over the black window
    EXPECT_EQ(image.pixel(10, y), qRgb(0, 0, 0)) << "no text, no paint";

    // Stops over the text's box only (the bar, 20 to 100): the sweep's middle is the bar's middle.
    const QImage boxed = drawBar(QStringLiteral(
        "SweepMask { highlightColor: \"white\"; baseColor: \"#404040\"; boxStart: 20 / 120; boxWidth: 80 / 120; fadeStart: 0.5; fadeEnd: 0.5 }"));
    EXPECT_EQ(qGray(boxed.pixel(55, y)), 255);
    EXPECT_EQ(qGray(boxed.pixel(65, y)), 0x40);
}

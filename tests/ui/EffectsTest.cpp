#include "support/ViewHarness.h"
#include "support/XServer.h"
#include "ui/UiSetup.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <gtest/gtest.h>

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

TEST(Effects, GaussianBlurSoftensEdgesOnlyByItsRadius) {
    const QImage sharp = drawBar(QStringLiteral("GaussianBlur { radius: 0 }"));
    const QImage blurred = drawBar(QStringLiteral("GaussianBlur { radius: 1.6 }"));
    ASSERT_FALSE(sharp.isNull());
    ASSERT_FALSE(blurred.isNull());
    // At the bar's left edge: sharp stays white, blurred is between black and white.
    const int y = 20;
    EXPECT_GT(qGray(sharp.pixel(20, y)), 240);
    const int edge = qGray(blurred.pixel(20, y));
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 215);
    // The middle is untouched by either.
    EXPECT_GT(qGray(blurred.pixel(60, y)), 240);
}

TEST(Effects, SweepMaskKeepsTheLeadingPartAndFadesBetweenItsStops) {
    const QImage image = drawBar(QStringLiteral("SweepMask { fadeStart: 0.25; fadeEnd: 0.75 }"));
    ASSERT_FALSE(image.isNull());
    const int y = 20;
    // The mask spans the layer (0 to 120): kept up to 30, faded out by 90.
    EXPECT_GT(qGray(image.pixel(25, y)), 240);
    EXPECT_NEAR(qGray(image.pixel(60, y)), 128, 20);
    EXPECT_LT(qGray(image.pixel(95, y)), 15);
}

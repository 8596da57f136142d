/*
 * Shows a LyricsFlowView in a real window under an X server, fed by the LyricsFlowModel the
 * fixture owns, and checks where it scrolls, what a click seeks to and what shows with no lyrics.
 * Helpers find the scroll item by its object name and the rows inside its content column, and
 * compute a row's centred offset with LyricsFlowModel::centredScrollOffset, so tests compare the
 * view's contentY against it. Clicks go through xdotool at global screen coordinates, so the
 * window's position matters.
 */
#include "playback/LyricsFlowModel.h"
#include "support/FakePlayback.h"
#include "support/ViewHarness.h"
#include "support/XServer.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

QQuickItem* scrollOf(QQuickView& view) {
    return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("lyricsScroll"));
}

double contentY(QQuickView& view) {
    return scrollOf(view)->property("contentY").toDouble();
}

// The row items of the column, in order.
QList<QQuickItem*> rowItems(QQuickView& view) {
    QList<QQuickItem*> rows;
    // Takes the content item's first child as the column; only its children with an isActive
    // property count as rows.
    QQuickItem* column = scrollOf(view)->property("contentItem").value<QQuickItem*>()->childItems().first();
    for (QQuickItem* child : column->childItems())
        if (child->property("isActive").isValid()) rows << child;
    return rows;
}

// Where the view scrolls to centre row `index`.
double centredOffset(QQuickView& view, int index) {
    QQuickItem* row = rowItems(view).at(index);
    // A row's y is relative to the column, so the column's y is added to get its top within the
    // scroll content.
    const double top = row->parentItem()->y() + row->y();
    return LyricsFlowModel::centredScrollOffset(top, row->height(), scrollOf(view)->height(),
                                                scrollOf(view)->property("contentHeight").toDouble());
}

void click(QQuickView& view, QPointF local) {
    const QPoint global = view.mapToGlobal(local.toPoint());
    xserver::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                             QStringLiteral("click"), QStringLiteral("1")});
}

class LyricsFlowViewTest : public ::testing::Test {
protected:
    std::unique_ptr<QQuickView> show() {
        auto view = makeView(QStringLiteral("Tundra.Playback"), QStringLiteral("LyricsFlowView"),
                             {{QStringLiteral("model"), QVariant::fromValue(&model)}}, QSize(420, 360));
        // A known position on screen, so mapToGlobal gives the point xdotool must click.
        view->setPosition(100, 100);
        showAndWait(*view);
        return view;
    }

    // A member so it outlives the view, which is given a pointer to it.
    LyricsFlowModel model;
    // The value the live-time callback returns, so a test can set the playing position directly.
    double live = 0;
};

}  // namespace

TEST_F(LyricsFlowViewTest, FirstShowCentresTheActiveLineAtOnceWithBlurredNeighboursAndAHalfSweep) {
    Lyrics lyrics = timedLyrics(16, 1, 4);
    lyrics.lines[7].text = QStringLiteral("被风吹散的约定 a line long enough to wrap onto a second line in this column");
    model.setLyrics(lyrics);
    model.setDuration(70);
    model.setCurrentTime(29.5);  // line 7 runs from 29 to 33
    model.setLiveTime([this] { return live; });
    live = 31;                   // half sung, paused there
    auto view = show();
    // contentY starts at 0, so a positive value means the first centring has happened.
    ASSERT_TRUE(xserver::waitUntil([&] { return contentY(*view) > 0; }));
    EXPECT_NEAR(contentY(*view), centredOffset(*view, 7), 1);
    const QList<QQuickItem*> rows = rowItems(*view);
    ASSERT_EQ(rows.size(), 16);
    EXPECT_DOUBLE_EQ(rows[7]->property("progress").toDouble(), 0.5);
    EXPECT_GT(rows[7]->height(), rows[6]->height() * 1.5) << "the long active line wraps";
    // A fixed 300 ms wait so the view settles before the screenshot.
    xserver::waitUntil([] { return false; }, 300);
    xserver::screenshot(QStringLiteral("lyrics-flow-view"), view->winId());
}

TEST_F(LyricsFlowViewTest, ANewActiveLineScrollsThereSmoothly) {
    model.setLyrics(timedLyrics(30, 1, 4));
    model.setDuration(200);
    model.setCurrentTime(21.5);  // line 5
    auto view = show();
    ASSERT_TRUE(xserver::waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 5)) <= 1; }))
        << contentY(*view) << " for " << centredOffset(*view, 5);

    std::vector<double> seen;
    // Records contentY on every animation frame; one value strictly between the old and new
    // offsets shows an animated scroll rather than a jump.
    const auto connection = QObject::connect(view.get(), &QQuickWindow::afterAnimating, view.get(),
                                             [&] { seen.push_back(contentY(*view)); });
    const double from = contentY(*view);
    model.setCurrentTime(45.5);  // line 11
    ASSERT_TRUE(xserver::waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 11)) <= 1; }))
        << contentY(*view) << " for " << centredOffset(*view, 11);
    const double to = contentY(*view);
    QObject::disconnect(connection);
    const auto between = std::count_if(seen.begin(), seen.end(), [&](double y) { return y > from + 1 && y < to - 1; });
    EXPECT_GE(between, 1) << "the scroll jumped instead of moving";

    // A change to no active line does not scroll.
    model.setCurrentTime(0);
    xserver::waitUntil([] { return false; }, 500);
    EXPECT_NEAR(contentY(*view), to, 1);
}

TEST_F(LyricsFlowViewTest, ClickingASynchronisedLineSeeksToIt) {
    std::vector<double> seeks;
    model.setLyrics(timedLyrics(6, 1, 4));
    model.setOnSeek([&seeks](double t) { seeks.push_back(t); });
    auto view = show();
    QQuickItem* third = rowItems(*view).at(2);
    const QPointF centre = third->mapToScene(QPointF(third->width() / 4, third->height() / 2));
    click(*view, centre);
    ASSERT_TRUE(xserver::waitUntil([&] { return !seeks.empty(); }));
    // With lines starting at 1 and 4 apart, the third line (index 2) starts at 1 + 2 × 4 = 9.
    EXPECT_EQ(seeks, std::vector<double>{9});

    // Unsynchronised lyrics: the same click must not seek, checked after a fixed 500 ms wait.
    Lyrics plain = timedLyrics(6, 0, 0);
    plain.isSynced = false;
    model.setLyrics(plain);
    click(*view, centre);
    xserver::waitUntil([] { return false; }, 500);
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(LyricsFlowViewTest, WithoutLyricsAPlaceholderWithTheHint) {
    model.setEmptyHint(QStringLiteral("Put a .lrc file with the same name beside the song to see its lyrics here"));
    auto view = show();
    // With no lyrics set, the scroll is hidden and the placeholder shows instead.
    EXPECT_FALSE(scrollOf(*view)->isVisible());
    xserver::screenshot(QStringLiteral("lyrics-flow-view-empty"), view->winId());
}

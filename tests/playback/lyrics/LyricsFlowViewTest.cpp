#include "playback/lyrics/LyricsFlowModel.h"
#include "support/FakePlayback.h"
#include "support/ViewHarness.h"
#include "support/XServer.h"
#include "support/WaitUntil.h"

#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

QQuickItem* scrollOf(QQuickView& view) {
    return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("lyricsScroll"));
}

double contentY(QQuickView& view) {
    return scrollOf(view)->property("contentY").toDouble();
}

// The rows the list has made, by line.
std::map<int, QQuickItem*> madeRows(QQuickView& view) {
    std::map<int, QQuickItem*> rows;
    QQuickItem* content = scrollOf(view)->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* slot : content->childItems())
        if (auto* row = slot->findChild<QQuickItem*>(QStringLiteral("lyricRow")); row && slot->isVisible())
            rows[row->property("index").toInt()] = row;
    return rows;
}

QQuickItem* rowItem(QQuickView& view, int index) {
    const auto rows = madeRows(view);
    const auto found = rows.find(index);
    return found == rows.end() ? nullptr : found->second;
}

// Where the list scrolls to centre row `index`, within what it can scroll; not a number while the row
// is not made.
double centredOffset(QQuickView& view, int index) {
    QQuickItem* list = scrollOf(view);
    QQuickItem* row = rowItem(view, index);
    if (!row) return std::nan("");
    QQuickItem* slot = row->parentItem();
    const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    const double bottom = list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
                          list->property("bottomMargin").toDouble() - list->height();
    return std::clamp(slot->y() + slot->height() / 2 - list->height() / 2, top, std::max(top, bottom));
}

void click(QQuickView& view, QPointF local) { xserver::click(view, view.mapToGlobal(local.toPoint())); }

class LyricsFlowViewTest : public ::testing::Test {
protected:
    std::unique_ptr<QQuickView> show(QSize size = QSize(420, 360)) {
        auto view = makeView(QStringLiteral("Tundra.Playback"), QStringLiteral("LyricsFlowView"),
                             {{QStringLiteral("model"), QVariant::fromValue(&model)}}, size);
        view->setPosition(100, 100);
        showAndWait(*view);
        return view;
    }

    // Lyrics of `count` lines four seconds apart from 1 s, line `index` long and active.
    void activeLongLine(int count, int index, const QString& text, double duration) {
        Lyrics lyrics = timedLyrics(count, 1, 4);
        lyrics.lines[index].text = text;
        player.setLyrics(lyrics);
        player.setDuration(duration);
        player.setTime(1 + 4 * index + 0.5);
    }
    // Where the sweep is, between the player's published positions.
    void setLive(double seconds) { player.setLiveTime(seconds); }

    FakePlayback player;
    LyricsFlowModel model{player};
};

}  // namespace

TEST_F(LyricsFlowViewTest, FirstShowCentresTheActiveLineAtOnceWithBlurredNeighboursAndAHalfSweep) {
    activeLongLine(16, 7, QStringLiteral("被风吹散的约定 a line long enough to wrap onto a second line in this column"), 70);
    setLive(31);  // line 7 runs from 29 to 33: half sung, paused there
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return contentY(*view) > 0; }));
    EXPECT_NEAR(contentY(*view), centredOffset(*view, 7), 1);
    const auto rows = madeRows(*view);
    ASSERT_TRUE(rows.count(6) && rows.count(7));
    EXPECT_DOUBLE_EQ(rows.at(7)->property("progress").toDouble(), 0.5);
    EXPECT_GT(rows.at(7)->height(), rows.at(6)->height() * 1.5) << "the long active line wraps";
    ASSERT_TRUE(waitUntilStill(*view));
    xserver::screenshot(QStringLiteral("lyrics-flow-view"), view->winId());
}

TEST_F(LyricsFlowViewTest, AShorterViewKeepsTheActiveLastLineInView) {
    // The last line is active: in the tall view the column nearly fits, so the offset is small.
    activeLongLine(8, 7, QStringLiteral("The last line"), 40);
    auto view = show(QSize(305, 420));
    ASSERT_TRUE(waitUntil([&] { return rowItem(*view, 7) && rowItem(*view, 7)->height() > 0; }));
    const double tallOffset = contentY(*view);
    view->resize(305, 160);
    ASSERT_TRUE(waitUntil([&] { return scrollOf(*view)->height() == 160; }));
    ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 7)) < 1; }))
        << "offset " << contentY(*view) << " wanted " << centredOffset(*view, 7) << " tall " << tallOffset;
    EXPECT_TRUE(rowItem(*view, 7)->property("inView").toBool());
}

namespace {

// Where an area is drawn on: the pixels covered at least half by the one colour drawn there, whatever
// that colour is (the pixel's distance from the background against the strongest distance in the area).
QImage inkOf(const QImage& image, QRect area) {
    const QRgb background = image.pixel(1, 1);
    const auto distance = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
               std::abs(qBlue(p) - qBlue(background));
    };
    int strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) strongest = std::max(strongest, distance(image.pixel(x, y)));
    QImage ink(area.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ink.setPixel(x, y, distance(image.pixel(area.x() + x, area.y() + y)) * 2 > strongest ? 255 : 0);
    return ink;
}

int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixelColor(x, y) != b.pixelColor(x, y);
    return count;
}

}  // namespace

TEST_F(LyricsFlowViewTest, AWrappedActiveLineIsDrawnOnceAndSweptAcrossItsBox) {
    // Line 2 runs from 9 to 13; the column is the now-playing panel's.
    activeLongLine(5, 2, QStringLiteral("Morning Light line 3 — the sun comes over the hill and wakes the town"), 30);
    auto view = show(QSize(305, 360));
    QQuickItem* row = rowItem(*view, 2);
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->isVisible() && row->height() > 0; }));
    ASSERT_GT(row->height(), 40) << "the line wraps in the narrow column";

    // The sweep at `progress`, paused there, as the window shows it.
    const auto drawnAt = [&](double progress) {
        setLive(9 + 4 * progress);
        model.rows()->publishPosition();
        EXPECT_TRUE(waitUntil([&] { return std::abs(row->property("progress").toDouble() - progress) < 1e-9; }));
        EXPECT_TRUE(waitUntilStill(*view));
        return view->grabWindow();
    };
    const QImage unsung = drawnAt(0);
    const QImage half = drawnAt(0.5);
    const QImage sung = drawnAt(1);
    xserver::screenshot(QStringLiteral("lyrics-flow-view-wrapped-active"), view->winId());
    const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    const QRect area = box.toAlignedRect().intersected(unsung.rect());

    // One layout: the glyphs cover the same pixels sung and unsung; a second copy laid out apart would
    // add ink beside them.
    const QImage ink = inkOf(unsung, area);
    QImage blank(ink.size(), ink.format());
    blank.fill(0);
    const int inked = differingPixels(ink, blank);
    ASSERT_GT(inked, 300) << "the line is drawn";
    EXPECT_LE(differingPixels(ink, inkOf(sung, area)), inked / 50);
    // Two paints: sung in the highlight, unsung in the base colour.
    const auto darkest = [&](const QImage& image, QRect part) {
        int value = 255;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) value = std::min(value, qGray(image.pixel(x, y)));
        return value;
    };
    const QRect left = QRect(area.x(), area.y(), area.width() / 3, area.height());
    const QRect right = QRect(area.x() + area.width() * 2 / 3, area.y(), area.width() / 3, area.height());
    EXPECT_LT(darkest(half, left), darkest(half, right) - 30) << "the sung start is not in the highlight";
    EXPECT_EQ(darkest(half, left), darkest(sung, left));
    EXPECT_EQ(darkest(half, right), darkest(unsung, right));
}

TEST_F(LyricsFlowViewTest, TheSweepDrawsAFrameOnlyWhenItMovesAWholePixel) {
    // Line 2 runs from 9 to 13; paused half way, then nudged.
    activeLongLine(5, 2, QStringLiteral("A line the sweep crosses slowly"), 30);
    setLive(11);
    auto view = show();
    QQuickItem* row = rowItem(*view, 2);
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->property("progress").toDouble() == 0.5; }));
    ASSERT_TRUE(waitUntilStill(*view));  // the first frames are drawn
    int frames = 0;
    const auto counting = QObject::connect(view.get(), &QQuickWindow::frameSwapped, view.get(), [&] { ++frames; });
    const auto nudge = [&](double progress) {
        setLive(9 + 4 * progress);
        model.rows()->publishPosition();
        return waitUntil([&] { return std::abs(row->property("progress").toDouble() - progress) < 1e-9; });
    };

    // A third of a pixel on from where the sweep is drawn: the row takes the new progress and draws
    // nothing new. Nothing else changes in the paused view, so no frame may come while we wait.
    const double drawn = row->property("drawnProgress").toDouble();
    const double boxPixels = row->findChild<QQuickItem*>(QStringLiteral("activeText"))->property("contentWidth").toDouble() *
                             view->devicePixelRatio();
    ASSERT_GT(boxPixels, 100);
    ASSERT_TRUE(nudge(drawn + 0.3 / boxPixels));
    EXPECT_FALSE(waitUntil([&] { return frames > 0; }, 500)) << "a sub-pixel move drew a frame";
    EXPECT_DOUBLE_EQ(row->property("drawnProgress").toDouble(), drawn);

    // A tenth of the line: a frame with the sweep moved.
    ASSERT_TRUE(nudge(0.6));
    EXPECT_TRUE(waitUntil([&] { return frames > 0; }));
    EXPECT_NEAR(row->property("drawnProgress").toDouble(), 0.6, 0.01);
    QObject::disconnect(counting);
}

TEST_F(LyricsFlowViewTest, ANewActiveLineScrollsThereSmoothly) {
    player.setLyrics(timedLyrics(30, 1, 4));
    player.setDuration(200);
    player.setTime(21.5);  // line 5
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 5)) <= 1; }))
        << contentY(*view) << " for " << centredOffset(*view, 5);

    std::vector<double> seen;
    const auto connection = QObject::connect(view.get(), &QQuickWindow::afterAnimating, view.get(),
                                             [&] { seen.push_back(contentY(*view)); });
    const double from = contentY(*view);
    player.setTime(45.5);  // line 11
    ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 11)) <= 1; }))
        << contentY(*view) << " for " << centredOffset(*view, 11);
    ASSERT_TRUE(waitUntilStill(*view));  // the scroll's last pixel
    const double to = contentY(*view);
    QObject::disconnect(connection);
    const auto between = std::count_if(seen.begin(), seen.end(), [&](double y) { return y > from + 1 && y < to - 1; });
    EXPECT_GE(between, 1) << "the scroll jumped instead of moving";

    // A change to no active line does not scroll.
    player.setTime(0);
    ASSERT_TRUE(waitUntilStill(*view));  // a scroll it started would have run to its end
    EXPECT_NEAR(contentY(*view), to, 1);
}

TEST_F(LyricsFlowViewTest, ClickingASynchronisedLineSeeksToIt) {
    std::vector<double> seeks;
    player.setLyrics(timedLyrics(6, 1, 4));
    model.setOnSeek([&seeks](double t) { seeks.push_back(t); });
    auto view = show();
    QQuickItem* third = rowItem(*view, 2);
    ASSERT_TRUE(third);
    const QPointF centre = third->mapToScene(QPointF(third->width() / 4, third->height() / 2));
    click(*view, centre);
    ASSERT_TRUE(waitUntil([&] { return !seeks.empty(); }));
    EXPECT_EQ(seeks, std::vector<double>{9});

    Lyrics plain = timedLyrics(6, 0, 0);
    plain.isSynced = false;
    player.setLyrics(plain);
    click(*view, centre);  // returns once the view has had the click
    EXPECT_EQ(seeks.size(), 1u);
}

namespace {

// The shown item that draws `text` (a Text of the view), or null.
QQuickItem* shownText(QQuickItem* item, const QString& text) {
    if (item->isVisible() && item->inherits("QQuickText") && item->property("text").toString() == text) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownText(child, text)) return found;
    return nullptr;
}

// The shown icon of the view, or null.
QQuickItem* shownIcon(QQuickItem* item) {
    if (item->isVisible() && item->inherits("SymbolIcon")) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownIcon(child)) return found;
    return nullptr;
}

QRectF sceneBox(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The pixels of `box` that are drawn on: clearly unlike the window's background in its corner.
int inkedPixels(const QImage& image, QRectF box) {
    const QRgb background = image.pixel(0, 0);
    const QRect area = box.toAlignedRect().intersected(image.rect());
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            inked += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                         std::abs(qBlue(p) - qBlue(background)) > 60;
        }
    return inked;
}

}  // namespace

TEST_F(LyricsFlowViewTest, WithoutLyricsAPlaceholderWithTheHint) {
    const QString hint = QStringLiteral("Put a .lrc file with the same name beside the song to see its lyrics here");
    model.setEmptyHint(hint);
    auto view = show();
    EXPECT_FALSE(scrollOf(*view)->isVisible());
    ASSERT_TRUE(waitUntilStill(*view));
    xserver::screenshot(QStringLiteral("lyrics-flow-view-empty"), view->winId());
    const QImage drawn = view->grabWindow();
    ASSERT_EQ(drawn.size(), view->size()) << "the test reads the picture at a scale of 1";

    // An icon, the model's text under it and the hint under that, each whole in the view, centred in it
    // and drawn.
    QQuickItem* icon = shownIcon(view->rootObject());
    QQuickItem* text = shownText(view->rootObject(), model.emptyText());
    QQuickItem* hintText = shownText(view->rootObject(), hint);
    ASSERT_TRUE(icon) << "no icon";
    ASSERT_TRUE(text) << "no text";
    ASSERT_TRUE(hintText) << "no hint";
    const QRectF whole(0, 0, view->width(), view->height());
    const struct {
        const char* what;
        QQuickItem* item;
    } parts[] = {{"icon", icon}, {"text", text}, {"hint", hintText}};
    for (const auto& part : parts) {
        const QRectF box = sceneBox(part.item);
        EXPECT_TRUE(whole.contains(box)) << part.what << " cut off by the view";
        EXPECT_NEAR(box.center().x(), whole.center().x(), 1) << part.what << " not centred";
        EXPECT_GT(inkedPixels(drawn, box), 20) << part.what << " not drawn";
        EXPECT_FALSE(part.item->property("truncated").toBool()) << part.what << " cut short";
    }
    EXPECT_LE(sceneBox(icon).bottom(), sceneBox(text).top());
    EXPECT_LE(sceneBox(text).bottom(), sceneBox(hintText).top());
}

namespace {

// Every item the list holds for rows, made or kept for reuse.
int rowItemCount(QQuickView& view) {
    return int(scrollOf(view)->property("contentItem").value<QQuickItem*>()->childItems().size());
}

}  // namespace

// A song of tens of thousands of lines costs the view what a song of a few dozen does: only the rows
// near what it shows are made, wherever it is scrolled.
TEST_F(LyricsFlowViewTest, ALongSongMakesRowsOnlyNearWhatIsShown) {
    player.setDuration(100000);
    auto view = show();
    for (const int lines : {10000, 40000}) {
        SCOPED_TRACE(lines);
        player.setLyrics(timedLyrics(lines, 1, 2));
        player.setTime(1 + 2 * (lines - 1000) + 0.5);  // line lines - 1000
        const int active = lines - 1000;
        ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, active)) <= 1; }));
        EXPECT_LE(rowItemCount(*view), 60) << "rows made far from the view";
        EXPECT_TRUE(rowItem(*view, active)->property("isActive").toBool());

        // A few lines on: the scroll runs there, and the rows stay few.
        player.setTime(1 + 2 * (active + 5) + 0.5);
        ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, active + 5)) <= 1; }));
        EXPECT_LE(rowItemCount(*view), 60);

        // Back to the start (a seek): there at once, as few rows again.
        player.setTime(3.5);
        ASSERT_TRUE(waitUntil([&] { return std::abs(contentY(*view) - centredOffset(*view, 1)) <= 1; }));
        EXPECT_LE(rowItemCount(*view), 60);
    }
    ASSERT_TRUE(waitUntilStill(*view));
    xserver::screenshot(QStringLiteral("lyrics-flow-view-long-song"), view->winId());
}

// A sender that shows line after line as fast as it can, as the record screen's live lyrics get them from
// the recording's own thread: the window goes on drawing while they come, and the rows it holds stay
// few however many lines the track has gathered.
TEST_F(LyricsFlowViewTest, AFloodOfLiveLinesKeepsTheViewDrawingWithFewRows) {
    player.setDuration(0);
    player.setPlaying(true);
    auto view = show();
    std::atomic<int> frames{0};
    QObject::connect(view.get(), &QQuickWindow::frameSwapped, view.get(), [&] { ++frames; }, Qt::DirectConnection);
    int mostRows = 0;
    std::atomic<int> applied{0};
    std::atomic<int> frameAtApplied{0};  // the frames drawn when the last line so far was applied
    const auto connection = QObject::connect(view.get(), &QQuickWindow::afterAnimating, view.get(),
                                             [&] { mostRows = std::max(mostRows, rowItemCount(*view)); });

    constexpr int kLines = 3000;
    constexpr int kBatch = 100;
    std::atomic<bool> done{false};
    std::atomic<bool> stalled{false};
    std::thread sender([&] {
        Lyrics lyrics;
        lyrics.isSynced = true;
        for (int i = 0; i < kLines; ++i) {
            lyrics.lines.push_back({QUuid::createUuid(), 0.008 * i, QStringLiteral("Line %1 of the flood").arg(i)});
            QMetaObject::invokeMethod(&player, [&, lyrics, i] {
                player.setLyrics(lyrics);
                player.setTime(0.008 * i + 0.001);
                frameAtApplied = frames.load();
                applied = i + 1;
            }, Qt::QueuedConnection);
            if ((i + 1) % kBatch) continue;
            // After each batch, the window draws a frame with its lines before more come.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (applied.load() < i + 1 || frames.load() <= frameAtApplied.load()) {
                if (done.load() || std::chrono::steady_clock::now() > limit) {
                    stalled = true;
                    done = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); }, std::chrono::minutes(3)) && !stalled && applied == kLines;
    done = true;
    sender.join();
    QObject::disconnect(connection);
    ASSERT_TRUE(finished) << "the window stopped drawing after line " << applied.load();
    EXPECT_LE(mostRows, 60) << "rows made for lines far from the view";
    EXPECT_EQ(model.activeIndex(), kLines - 1);
    ASSERT_TRUE(waitUntil([&] { return rowItem(*view, kLines - 1) && rowItem(*view, kLines - 1)->property("inView").toBool(); }));
    EXPECT_LE(rowItemCount(*view), 60);
}

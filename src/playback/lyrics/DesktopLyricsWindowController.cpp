/*
 * Owns the lyrics panel and keeps it in step with the settings. attach stores the player and
 * connects the settings signals once. show builds the panel on first use, floating only when X11
 * is available and with an opaque background when no compositor runs, then places it, applies the
 * lock and click-through flags and shows it. Any option change queues one resize per event-loop
 * turn, which polishes the QML tree and fits the window height to the content within the screen.
 */
#include "playback/lyrics/DesktopLyricsWindowController.h"

#include "core/Log.h"
#include "core/LogTexts.h"
#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/DesktopLyricsGeometry.h"
#include "playback/lyrics/DesktopLyricsMenu.h"
#include "playback/lyrics/DesktopLyricsModel.h"
#include "playback/lyrics/DesktopLyricsPanel.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/X11Window.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

namespace {

QScreen* defaultScreen() {
    // Falls back to the first listed screen when no primary one is reported, and to null when
    // there are no screens, which callers check.
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

// Positioners and layouts measure themselves when polished: polish the tree, children first, so the
// root's implicit height reflects the values just set.
void polishTree(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) polishTree(child);
    item->ensurePolished();
}

}  // namespace

DesktopLyricsWindowController::DesktopLyricsWindowController(DesktopLyricsSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

DesktopLyricsWindowController::~DesktopLyricsWindowController() = default;

void DesktopLyricsWindowController::attach(PlaybackSource& player) {
    player_ = &player;
    observe();
}

void DesktopLyricsWindowController::observe() {
    // The guard keeps a second attach from connecting the signals again, which would run every
    // slot twice per change.
    if (observersReady_) return;
    observersReady_ = true;
    connect(&settings_, &DesktopLyricsSettings::changed, this, &DesktopLyricsWindowController::scheduleResize);
    connect(&settings_, &DesktopLyricsSettings::lockPositionChanged, this, &DesktopLyricsWindowController::applyFlags);
    connect(&settings_, &DesktopLyricsSettings::clickThroughChanged, this, &DesktopLyricsWindowController::applyFlags);
}

void DesktopLyricsWindowController::toggle() {
    // Only a visible panel is hidden here; a hidden panel, or none at all, goes through show().
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        settings_.setVisible(false);
        return;
    }
    show();
}

void DesktopLyricsWindowController::show() {
    if (!player_) return;
    if (!panel_) build();
    if (!panel_) return;
    // Placed again on every show, so a panel dragged away earlier comes back at the default spot.
    placeDefault();
    applyFlags();
    panel_->showPanel();
    settings_.setVisible(true);
}

void DesktopLyricsWindowController::hide() {
    if (panel_) panel_->hide();
    settings_.setVisible(false);
}

void DesktopLyricsWindowController::build() {
    const bool floating = platform::x11::available();
    if (!floating)
        Log::warn(QStringLiteral(
            "桌面歌词浮窗：当前不是 X11 窗口系统，浮窗以普通窗口显示，不能置顶、穿透点击或出现在所有桌面"));
    const bool composited = floating && platform::x11::compositorRunning();
    if (floating && !composited)
        Log::warn(QStringLiteral("桌面歌词浮窗：没有运行窗口合成器，浮窗无法透明，背景以不透明颜色显示"));

    auto panel = std::make_unique<DesktopLyricsPanel>(floating);
    auto* model = new DesktopLyricsModel(*player_, settings_, panel.get());
    model->setOpaqueBackground(!composited);
    model->setOnClose([this] { hide(); });
    // The drag callback holds the raw panel pointer, which lives as long as panel_ does; the close
    // and menu callbacks go through hide() so the visibility setting follows.
    model->setOnDrag([panel = panel.get()] { panel->beginDrag(); });
    model->setOnMenu([this](QPointF at) {
        DesktopLyricsMenu::popup(
            settings_, [this] { hide(); }, at.toPoint());
    });
    // Initial properties must be set before setSource, so the QML root already has the model when
    // it is created.
    panel->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    panel->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tundra/Playback/DesktopLyricsView.qml")));
    for (const auto& error : panel->errors()) Log::error(error.toString());
    panel->resize(int(DesktopLyricsGeometry::panelWidth), 160);

    // panel_ is set before applyFlags, resize and placeDefault because each of them returns early
    // while it is null.
    panel_ = std::move(panel);
    model_ = model;
    applyFlags();
    resize();
    placeDefault();
    Log::info(LogText::desktopLyricsPanelCreated);
}

void DesktopLyricsWindowController::applyFlags() {
    if (!panel_) return;
    panel_->setLockPosition(settings_.lockPosition());
    panel_->setClickThrough(settings_.clickThrough());
}

void DesktopLyricsWindowController::scheduleResize() {
    // A single setter emits its own signal and changed, and several setters may run in one turn;
    // all of these collapse into one queued resize.
    if (resizePending_) return;
    resizePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<DesktopLyricsWindowController>(this)] {
            if (!self) return;
            self->resizePending_ = false;
            self->resize();
        },
        Qt::QueuedConnection);
}

void DesktopLyricsWindowController::resize() {
    if (!panel_ || !panel_->rootObject()) return;
    QQuickItem* root = panel_->rootObject();
    polishTree(root);
    // The height is rounded up to whole pixels and never goes below the minimum: an implicit
    // height of 87.3 becomes 88 unless the minimum is larger.
    const double height = std::max(DesktopLyricsGeometry::minimumHeight, std::ceil(root->implicitHeight()));
    QRectF frame = DesktopLyricsGeometry::refit(panel_->geometry(), height);
    if (QScreen* screen = panel_->screen() ? panel_->screen() : defaultScreen())
        frame = DesktopLyricsGeometry::keepOffDock(frame, screen->geometry(), screen->availableGeometry());
    if (frame.toRect() != panel_->geometry()) panel_->setGeometry(frame.toRect());
}

void DesktopLyricsWindowController::placeDefault() {
    QScreen* screen = defaultScreen();
    if (!panel_ || !screen) return;
    const QRectF frame =
        DesktopLyricsGeometry::placeDefault(screen->geometry(), screen->availableGeometry(), panel_->height());
    panel_->setGeometry(frame.toRect());
}

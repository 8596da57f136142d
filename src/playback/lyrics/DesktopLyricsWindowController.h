#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class DesktopLyricsModel;
class DesktopLyricsPanel;
class DesktopLyricsSettings;
class PlaybackSource;

// The one owner of the desktop-lyrics panel: builds it on the first show, places it near the bottom of
// the screen at every show, fits its height to the content (once per event-loop turn, however many
// options changed, keeping its bottom edge), and applies the position lock and click-through.
class DesktopLyricsWindowController : public QObject {
    Q_OBJECT

public:
    explicit DesktopLyricsWindowController(DesktopLyricsSettings& settings, QObject* parent = nullptr);
    ~DesktopLyricsWindowController() override;

    // The player whose song, time and lyrics the panel shows; then starts following the settings.
    void attach(PlaybackSource& player);

    void toggle();
    void show();  // does nothing before a player is attached
    void hide();

    DesktopLyricsSettings& settings() { return settings_; }
    DesktopLyricsPanel* panel() const { return panel_.get(); }

private:
    void observe();  // once
    void build();
    void applyFlags();
    void resize();
    void scheduleResize();
    void placeDefault();

    DesktopLyricsSettings& settings_;
    QPointer<PlaybackSource> player_;
    std::unique_ptr<DesktopLyricsPanel> panel_;
    DesktopLyricsModel* model_ = nullptr;
    bool resizePending_ = false;
    bool observersReady_ = false;
};

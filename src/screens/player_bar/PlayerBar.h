#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppState;
class DesktopLyricsSwitch;
class PlayerEngine;

// The player bar under the library screen. Its volume controls serve two masters: while the receiver
// runs they act on the monitor volume (through the volume-edit protocol, so a sender's volume that
// arrives during a drag waits for its end); otherwise on the local player's volume.
class PlayerBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY trackChanged)
    Q_PROPERTY(bool showsError READ showsError NOTIFY trackChanged)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QString artworkSource READ artworkSource NOTIFY artworkChanged)
    Q_PROPERTY(bool canStep READ canStep NOTIFY trackChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY trackChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY controlsChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY positionChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY positionChanged)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(bool desktopLyricsVisible READ desktopLyricsVisible NOTIFY controlsChanged)
    Q_PROPERTY(QString desktopLyricsSymbol READ desktopLyricsSymbol NOTIFY controlsChanged)
    Q_PROPERTY(QString desktopLyricsHelp READ desktopLyricsHelp NOTIFY controlsChanged)
    Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY controlsChanged)
    Q_PROPERTY(bool repeatAccent READ repeatAccent NOTIFY controlsChanged)
    Q_PROPERTY(QString repeatHelp READ repeatHelp NOTIFY controlsChanged)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY controlsChanged)
    Q_PROPERTY(QString shuffleHelp READ shuffleHelp NOTIFY controlsChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY controlsChanged)
    Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY controlsChanged)
    Q_PROPERTY(QString muteHelp READ muteHelp NOTIFY controlsChanged)
    Q_PROPERTY(double volume READ volume NOTIFY controlsChanged)
    Q_PROPERTY(QString volumeHelp READ volumeHelp NOTIFY controlsChanged)

public:
    PlayerBar(PlayerEngine& player, AppState& state, DesktopLyricsSwitch& desktopLyrics, QObject* parent = nullptr);

    QString title() const;
    QString artist() const;
    // The line under the title: the player's last error until the next song plays, else the artist.
    QString subtitle() const;
    bool showsError() const;
    QColor errorColor() const { return QColor(0xE0, 0x40, 0x40); }
    // Where an image view finds the cover; empty when there is none.
    QString artworkSource() const { return artworkSource_; }
    bool canStep() const;  // previous and next: the queue is not empty
    bool canPlay() const;  // play/pause and the progress slider: a song is loaded
    QString playSymbol() const;
    QString elapsedText() const;  // the player's time, also while the slider is dragged
    QString totalText() const;
    double progress() const;  // the dragged position while dragging, else the player's
    bool desktopLyricsVisible() const;
    QString desktopLyricsSymbol() const;
    QString desktopLyricsHelp() const;
    QString repeatSymbol() const;
    bool repeatAccent() const;
    QString repeatHelp() const;
    bool shuffle() const;
    QString shuffleHelp() const;
    double volume() const;  // the monitor volume while the receiver runs, else the player's
    bool muted() const { return volume() <= 0.001; }
    QString muteSymbol() const;
    QString muteHelp() const;
    QString volumeHelp() const;
    double lastVolume() const { return lastVolume_; }
    const std::optional<double>& scrub() const { return scrub_; }

    Q_INVOKABLE void previous();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void scrubTo(double fraction);  // the progress slider moved; nothing is sought yet
    Q_INVOKABLE void endScrub();                // released: seek to the dragged position
    Q_INVOKABLE void toggleDesktopLyrics();
    Q_INVOKABLE void openDesktopLyricsMenu(QPointF at);
    Q_INVOKABLE void cycleRepeatMode();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void beginVolumeDrag();
    Q_INVOKABLE void moveVolume(double volume);
    Q_INVOKABLE void endVolumeDrag();

Q_SIGNALS:
    void trackChanged();     // the song, and whether there is one to play or step to
    void positionChanged();  // the times and the progress: every tick while playing
    void controlsChanged();  // play/pause, desktop lyrics, repeat, shuffle and volume
    void artworkChanged();

private:
    void setVolume(double volume);

    PlayerEngine& player_;
    AppState& state_;
    DesktopLyricsSwitch& desktopLyrics_;
    std::optional<double> scrub_;
    double lastVolume_ = 0.8;
    QString artworkSource_;
    bool editingMonitorVolume_ = false;
};

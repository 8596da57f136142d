#pragma once

#include "playback/lyrics/LyricRowsModel.h"
#include "playback/lyrics/LyricStyle.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DesktopLyricsSettings;
class PlaybackSource;

// The view-model of DesktopLyricsView, the panel's content: the song row, the window of lyric lines
// around the active one, and the look the settings give them. Follows the player and the settings.
class DesktopLyricsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the desktop-lyrics panel")
    Q_PROPERTY(LyricRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY contentChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY contentChanged)
    Q_PROPERTY(QString infoTitle READ infoTitle NOTIFY contentChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY contentChanged)
    Q_PROPERTY(QString noLyricsText READ noLyricsText NOTIFY contentChanged)
    Q_PROPERTY(QString closeHelp READ closeHelp NOTIFY contentChanged)
    Q_PROPERTY(LyricStyle style READ style NOTIFY lookChanged)
    Q_PROPERTY(double blockHeight READ blockHeight NOTIFY lookChanged)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY lookChanged)
    Q_PROPERTY(bool showSongInfo READ showSongInfo NOTIFY lookChanged)
    Q_PROPERTY(bool showBackground READ showBackground NOTIFY lookChanged)
    Q_PROPERTY(bool showCloseButton READ showCloseButton NOTIFY lookChanged)
    Q_PROPERTY(double verticalPadding READ verticalPadding NOTIFY lookChanged)
    Q_PROPERTY(QColor titleColor READ titleColor NOTIFY lookChanged)
    Q_PROPERTY(QColor progressColor READ progressColor NOTIFY lookChanged)
    Q_PROPERTY(QColor noLyricsColor READ noLyricsColor NOTIFY lookChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY lookChanged)
    Q_PROPERTY(QColor surfaceBorderColor READ surfaceBorderColor CONSTANT)
    Q_PROPERTY(double titleSize READ titleSize NOTIFY lookChanged)
    Q_PROPERTY(double progressSize READ progressSize NOTIFY lookChanged)
    Q_PROPERTY(double noLyricsSize READ noLyricsSize NOTIFY lookChanged)

public:
    DesktopLyricsModel(const PlaybackSource& player, DesktopLyricsSettings& settings, QObject* parent = nullptr);

    // What the close button and a secondary click do (the panel's controller and its menu).
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    void setOnMenu(std::function<void(QPointF)> onMenu) { onMenu_ = std::move(onMenu); }
    // Without a compositor the background cannot be see-through: it is then drawn opaque.
    void setOpaqueBackground(bool opaque);
    bool opaqueBackground() const { return opaqueBackground_; }

    LyricSlotRows* rows() { return &rows_; }
    bool hasLines() const;
    bool animating() const;
    QString infoTitle() const;
    QString progressText() const;
    QString noLyricsText() const;
    QString closeHelp() const;
    LyricStyle style() const;
    QColor textColor() const;
    double fontSize() const;
    double blockHeight() const;
    double contentOpacity() const;
    bool showSongInfo() const;
    bool showBackground() const;
    bool showCloseButton() const;
    double verticalPadding() const;
    QColor titleColor() const;     // the text colour at 0.85
    QColor progressColor() const;  // at 0.6
    QColor noLyricsColor() const;  // at 0.45
    QColor surfaceColor() const;   // black at 0.45; opaque grey without a compositor
    QColor surfaceBorderColor() const;
    double titleSize() const { return fontSize() * 0.5; }
    double progressSize() const { return fontSize() * 0.42; }
    double noLyricsSize() const { return fontSize() * 0.7; }

    // A drag on the panel: the controller moves it unless the position is locked.
    void setOnDrag(std::function<void()> onDrag) { onDrag_ = std::move(onDrag); }
    Q_INVOKABLE void drag();

    Q_INVOKABLE void close();
    Q_INVOKABLE void openMenu(QPointF screenPosition);

Q_SIGNALS:
    void contentChanged();
    void lookChanged();

private:
    void rebuildRows();

    const PlaybackSource& player_;
    DesktopLyricsSettings& settings_;
    LyricSlotRows rows_;
    std::function<void()> onClose_;
    std::function<void(QPointF)> onMenu_;
    std::function<void()> onDrag_;
    bool opaqueBackground_ = false;
};

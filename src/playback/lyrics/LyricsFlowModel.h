#pragma once

#include "core/Lyrics.h"
#include "playback/lyrics/LyricRowsModel.h"
#include "playback/lyrics/LyricStyle.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class PlaybackSource;

// The view-model of LyricsFlowView, the scrolling lyrics of a song: it follows a source (the lyrics,
// the published and the live position, playing, the duration) as the desktop lyrics do; its owner sets
// the look, the seek action and the hint. The view makes rows only near what it shows and scrolls to
// `activeIndex`.
class LyricsFlowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(LyricRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY lyricsChanged)
    Q_PROPERTY(int activeIndex READ activeIndexOrMinusOne NOTIFY activeIndexChanged)
    Q_PROPERTY(bool animating READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool seekable READ seekable NOTIFY seekableChanged)
    Q_PROPERTY(LyricStyle style READ style NOTIFY styleChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    Q_PROPERTY(QString emptyHint READ emptyHintText NOTIFY textsChanged)
    Q_PROPERTY(bool hasEmptyHint READ hasEmptyHint NOTIFY textsChanged)

public:
    explicit LyricsFlowModel(const PlaybackSource& source, QObject* parent = nullptr);

    void setStyle(const LyricStyle& style);
    void setOnSeek(std::function<void(double)> onSeek);  // empty: lines cannot be tapped
    void setEmptyHint(std::optional<QString> hint);      // already localised

    LyricLineRows* rows() { return &rows_; }
    bool hasLyrics() const { return lyrics_ && !lyrics_->lines.isEmpty(); }
    std::optional<qsizetype> activeIndex() const { return active_; }
    int activeIndexOrMinusOne() const { return active_ ? int(*active_) : -1; }
    bool isPlaying() const;
    bool seekable() const;
    LyricStyle style() const { return style_; }
    QString emptyText() const;
    QString emptyHintText() const { return hint_.value_or(QString()); }
    bool hasEmptyHint() const { return hint_.has_value(); }

    // A tap on row `row`: seeks to the line's start when the owner allows it.
    Q_INVOKABLE void seek(int row);

    // Whether a row is at least partly in the view (only those are blurred).
    Q_INVOKABLE static bool isInView(double rowTop, double rowHeight, double scrollOffset, double viewHeight);

Q_SIGNALS:
    void lyricsChanged();
    void activeIndexChanged();
    void isPlayingChanged();
    void seekableChanged();
    void styleChanged();
    void textsChanged();

private:
    void takeLyrics();
    void rebuild();

    const PlaybackSource& source_;
    LyricLineRows rows_;
    std::optional<Lyrics> lyrics_;
    LyricStyle style_ = LyricStyle::panel();
    std::function<void(double)> onSeek_;
    std::optional<QString> hint_;
    std::optional<qsizetype> active_;
};

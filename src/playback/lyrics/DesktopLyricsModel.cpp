/*
 * Keeps the desktop-lyrics view's rows in step with the player and the settings: each player
 * signal it follows, or a settings change, rebuilds the rows and then emits contentChanged or
 * lookChanged so the view rereads its properties. The other properties are computed on each read
 * from the player, the settings and DesktopLyricsLayout; only the rows and the opaque flag are
 * stored. Close, menu and drag go to callbacks the panel's controller sets, and do nothing while
 * these are unset.
 */
#include "playback/lyrics/DesktopLyricsModel.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/DesktopLyricsLayout.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/LyricRowRules.h"

DesktopLyricsModel::DesktopLyricsModel(const PlaybackSource& player, DesktopLyricsSettings& settings, QObject* parent)
    : QObject(parent), player_(player), settings_(settings) {
    rows_.setSource(player);
    auto content = [this] {
        rebuildRows();
        Q_EMIT contentChanged();
    };
    connect(&player, &PlaybackSource::currentSongChanged, this, content);
    connect(&player, &PlaybackSource::durationChanged, this, content);
    connect(&player, &PlaybackSource::lyricsChanged, this, content);
    connect(&player, &PlaybackSource::isPlayingChanged, this, content);
    // A position change also publishes the position to the rows, after they were replaced for the
    // new time.
    connect(&player, &PlaybackSource::currentTimeChanged, this, [this] {
        rebuildRows();
        Q_EMIT contentChanged();
        rows_.publishPosition();
    });
    // A language change only re-signals the content; the texts are looked up again on every read.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &DesktopLyricsModel::contentChanged);
    // The line count and the style feed the rows, so they are rebuilt before the look is
    // re-signalled.
    connect(&settings, &DesktopLyricsSettings::changed, this, [this] {
        rebuildRows();
        Q_EMIT lookChanged();
    });
    // Built once here so the rows match the player before any signal arrives.
    rebuildRows();
}

void DesktopLyricsModel::setOpaqueBackground(bool opaque) {
    // Setting the same value emits nothing.
    if (opaque == opaqueBackground_) return;
    opaqueBackground_ = opaque;
    Q_EMIT lookChanged();
}

bool DesktopLyricsModel::hasLines() const {
    const auto lyrics = player_.lyrics();
    return lyrics && !lyrics->lines.isEmpty();
}

bool DesktopLyricsModel::animating() const { return player_.isPlaying(); }

QString DesktopLyricsModel::infoTitle() const { return DesktopLyricsLayout::infoTitle(player_.currentSong()); }

QString DesktopLyricsModel::progressText() const {
    return DesktopLyricsLayout::progressText(player_.currentTime(), player_.duration());
}

QString DesktopLyricsModel::noLyricsText() const { return localized(QStringLiteral("common.no_lyrics")); }

QString DesktopLyricsModel::closeHelp() const { return localized(QStringLiteral("lyrics.close_window")); }

LyricStyle DesktopLyricsModel::style() const { return DesktopLyricsLayout::style(fontSize(), textColor()); }

QColor DesktopLyricsModel::textColor() const { return DesktopLyricsLayout::textColor(settings_.colorHex()); }

double DesktopLyricsModel::fontSize() const { return settings_.fontSize(); }

double DesktopLyricsModel::blockHeight() const {
    return DesktopLyricsLayout::blockHeight(DesktopLyricsLayout::lineCount(settings_.lineCount()), fontSize());
}

double DesktopLyricsModel::contentOpacity() const { return settings_.opacity(); }

bool DesktopLyricsModel::showSongInfo() const { return settings_.showSongInfo(); }

bool DesktopLyricsModel::showBackground() const { return settings_.showBackground(); }

bool DesktopLyricsModel::showCloseButton() const { return !settings_.clickThrough(); }

// 14 with the background drawn, 8 without.
double DesktopLyricsModel::verticalPadding() const { return settings_.showBackground() ? 14 : 8; }

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}
}  // namespace

QColor DesktopLyricsModel::titleColor() const { return withAlpha(textColor(), 0.85); }

QColor DesktopLyricsModel::progressColor() const { return withAlpha(textColor(), 0.6); }

QColor DesktopLyricsModel::noLyricsColor() const { return withAlpha(textColor(), 0.45); }

QColor DesktopLyricsModel::surfaceColor() const {
    // Black at 0.45 over a mid-grey desktop, as an opaque colour.
    return opaqueBackground_ ? QColor(0x46, 0x46, 0x46) : withAlpha(Qt::black, 0.45);
}

QColor DesktopLyricsModel::surfaceBorderColor() const { return withAlpha(Qt::white, 0.18); }

void DesktopLyricsModel::drag() {
    if (onDrag_) onDrag_();
}

void DesktopLyricsModel::close() {
    if (onClose_) onClose_();
}

void DesktopLyricsModel::openMenu(QPointF screenPosition) {
    if (onMenu_) onMenu_(screenPosition);
}

// Rows are empty without lyrics or with no lines, else exactly one per panel position, so the row
// count follows the line count: 2 lyric lines in 4 positions give the two lines, then two empty
// rows.
void DesktopLyricsModel::rebuildRows() {
    const auto lyrics = player_.lyrics();
    const int lines = DesktopLyricsLayout::lineCount(settings_.lineCount());
    const auto active = LyricRowRules::activeIndex(lyrics, player_.currentTime());
    const LyricStyle look = style();
    const qsizetype total = lyrics ? lyrics->lines.size() : 0;
    std::vector<LyricRowState> rows;
    if (total > 0) {
        for (const auto& slot : DesktopLyricsLayout::slots(total, lines, active)) {
            if (!slot) {
                LyricRowState row;
                row.emptySlot = true;
                // An empty position still holds a one-space text along with the emptySlot flag.
                row.text = QStringLiteral(" ");
                rows.push_back(row);
                continue;
            }
            // Each line's row is built from the active index, the duration and the style's
            // maxBlur.
            rows.push_back(LyricRowRules::lineRow(*lyrics, *slot, active, player_.duration(), look.maxBlur));
        }
    }
    rows_.setRows(std::move(rows));
}

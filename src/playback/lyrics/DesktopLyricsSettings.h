#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The options of the floating desktop-lyrics panel. Every option but the visibility is a preference
// under a "desktopLyrics." key, stored at once on every write. Values are read strictly: a stored text
// that is not of the option's kind gives the default; nothing is corrected or written back on reading.
// Bounds are applied by the users of the values, not here. Main thread only.
class DesktopLyricsSettings : public QObject {
    Q_OBJECT

public:
    struct PaletteEntry {
        QString name;  // looked up in the UI language of the palette's first use
        QString hex;   // "#" and six upper-case hexadecimal digits
        QString id() const { return hex; }
    };

    // Reads the stored options.
    explicit DesktopLyricsSettings(QObject* parent = nullptr);

    // The one instance of the process.
    static DesktopLyricsSettings& shared();

    // The colours of the colour menu, in its order; names fixed at first use.
    static const std::vector<PaletteEntry>& palette();

    // "#RRGGBB" or "RRGGBB" (blanks around it allowed, and a "+" before the digits) as an opaque sRGB
    // colour; none for anything else.
    static std::optional<QColor> color(const QString& hex);

    bool isVisible() const { return isVisible_; }
    qint64 lineCount() const { return lineCount_; }
    double fontSize() const { return fontSize_; }
    QString colorHex() const { return colorHex_; }
    double opacity() const { return opacity_; }
    bool showSongInfo() const { return showSongInfo_; }
    bool showBackground() const { return showBackground_; }
    bool lockPosition() const { return lockPosition_; }
    bool clickThrough() const { return clickThrough_; }

    void setVisible(bool value);
    void setLineCount(qint64 value);
    void setFontSize(double value);
    void setColorHex(const QString& value);
    void setOpacity(double value);
    void setShowSongInfo(bool value);
    void setShowBackground(bool value);
    void setLockPosition(bool value);
    void setClickThrough(bool value);

Q_SIGNALS:
    void changed();  // any option, once per write
    void isVisibleChanged();
    void lineCountChanged();
    void fontSizeChanged();
    void colorHexChanged();
    void opacityChanged();
    void showSongInfoChanged();
    void showBackgroundChanged();
    void lockPositionChanged();
    void clickThroughChanged();

private:
    bool isVisible_ = false;
    qint64 lineCount_ = 2;
    double fontSize_ = 34;
    QString colorHex_ = QStringLiteral("#FFFFFF");
    double opacity_ = 1.0;
    bool showSongInfo_ = true;
    bool showBackground_ = true;
    bool lockPosition_ = false;
    bool clickThrough_ = false;
};

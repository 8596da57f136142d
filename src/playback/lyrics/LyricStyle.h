#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Every size, spacing, weight, alignment, colour and blur of a lyrics view. Sizes are pixels.
struct LyricStyle {
    Q_GADGET
    QML_VALUE_TYPE(lyricStyle)
    Q_PROPERTY(double fontSize MEMBER fontSize)
    Q_PROPERTY(double activeFontSize MEMBER activeFontSize)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(int activeWeight MEMBER activeWeight)
    Q_PROPERTY(int rowAlignment MEMBER rowAlignment)
    Q_PROPERTY(int textAlignment MEMBER textAlignment)
    Q_PROPERTY(QColor baseColor MEMBER baseColor)
    Q_PROPERTY(QColor highlightColor MEMBER highlightColor)

public:
    double fontSize = 14;         // lines that are not active
    double activeFontSize = 17;   // the active line
    double spacing = 12;          // between lines
    double verticalPadding = 28;  // above the first and below the last line
    int activeWeight = QFont::DemiBold;
    int rowAlignment = Qt::AlignLeft;   // of a line's text within its full-width row
    int textAlignment = Qt::AlignLeft;  // of the lines of a wrapped text
    QColor baseColor;                   // idle lines and the unsung part of the active one
    QColor highlightColor;              // the sung part of the active line
    double maxBlur = 1.6;               // blur of lines four or more lines away

    // The preset of the window's panels: secondary and primary text colours of the theme.
    static const LyricStyle& panel();

    friend bool operator==(const LyricStyle&, const LyricStyle&) = default;
};

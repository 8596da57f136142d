#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

// Shows or hides the floating desktop-lyrics panel, as the player bar and the now-playing panel use it.
class DesktopLyricsSwitch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isVisible() const = 0;
    virtual void toggle() = 0;
    // The buttons' short menu (secondary click), at a screen position.
    virtual void openMenu(QPoint) {}

    // The button that shows or hides the panel, the same in the player bar and the now-playing panel.
    QString buttonSymbol() const;
    QString buttonHelp() const;

Q_SIGNALS:
    void isVisibleChanged();
};

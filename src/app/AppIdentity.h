#pragma once

#include <QIcon>
#include <QObject>

// Who the application is to the desktop: its name in the UI language (window and dialog titles, the
// taskbar), its icon (every window's _NET_WM_ICON) and its desktop file. Kept up to date on a change of
// language. Main thread only.
class AppIdentity : public QObject {
    Q_OBJECT

public:
    static constexpr const char* desktopFileName = "tundra-music";

    explicit AppIdentity(QObject* parent = nullptr);

    static QIcon icon();
    static QString displayName();  // "app.name" in the current language
};

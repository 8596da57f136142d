#include "app/AppIdentity.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"

#include <QGuiApplication>
#include <QWindow>

AppIdentity::AppIdentity(QObject* parent) : QObject(parent) {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopFileName));
    QGuiApplication::setWindowIcon(icon());
    QGuiApplication::setApplicationDisplayName(displayName());
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [] {
        QGuiApplication::setApplicationDisplayName(displayName());
        // The desktop is told a window's title when it is set, with the name added: set each again.
        for (QWindow* window : QGuiApplication::topLevelWindows()) window->setTitle(window->title());
    });
}

QIcon AppIdentity::icon() { return QIcon(QStringLiteral(":/icons/tundra-music.svg")); }

QString AppIdentity::displayName() { return localized(QStringLiteral("app.name")); }

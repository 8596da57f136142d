#include "app/AppIdentity.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"

#include <QGuiApplication>

AppIdentity::AppIdentity(QObject* parent) : QObject(parent) {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopFileName));
    QGuiApplication::setWindowIcon(icon());
    QGuiApplication::setApplicationDisplayName(displayName());
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this,
            [] { QGuiApplication::setApplicationDisplayName(displayName()); });
}

QIcon AppIdentity::icon() { return QIcon(QStringLiteral(":/icons/tundra-music.svg")); }

QString AppIdentity::displayName() { return localized(QStringLiteral("app.name")); }

#include "app/AppComposition.h"
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/QtTranslations.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "app/WidgetLook.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "platform/ProcessSetup.h"
#include "ui/RendererChoice.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Qt would abort with a message few users read; say plainly what is missing.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_AppPlugin)

int main(int argc, char** argv) {
    platform::ignoreSigpipe();
    if (!hasDisplay()) {
        std::fputs("tundra-music: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
    QApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QApplication::setApplicationName(QStringLiteral("tundra-music"));
    QApplication::setApplicationVersion(QStringLiteral(TUNDRA_VERSION));
    for (const QString& line : SettingsFile::setAsideWhatIsNotAFile()) Log::warn(line);
    ui::preferX11();
    QApplication app(argc, argv);
    ui::RendererChoice renderer;  // asked now, answered while the rest starts
    ui::useSymbolTheme();
    AppIdentity identity;
    QtTranslations qtTranslations;
    WidgetLook::apply();
    app.setQuitOnLastWindowClosed(false);

    QuitSignals quitSignals;  // from here on an end signal waits for the quit sequence
    std::optional<QString> relaunch;
    int code = 0;
    {
        SingleInstance instance(QDBusConnection::sessionBus(), SingleInstance::defaultLockFolder());
        switch (instance.claim()) {
        case SingleInstance::Claim::first: break;
        case SingleInstance::Claim::activatedOther:
            Log::info(QStringLiteral("苔原音乐已在运行，已请它显示窗口"));
            return 0;
        case SingleInstance::Claim::lockedByOther:
            Log::info(QStringLiteral("苔原音乐已在运行（") + SingleInstance::defaultLockFolder() +
                      QStringLiteral("/tundra-music.lock）"));
            return 0;
        }

        AppComposition composition;
        AppDelegate& delegate = composition.delegate();

        QObject::connect(&instance, &SingleInstance::activateRequested, &delegate, &AppDelegate::reopen);
        QObject::connect(&quitSignals, &QuitSignals::received, &delegate, &AppDelegate::quit);
        // Whatever else ends the event loop still runs the quit sequence; the delegate's end waits for it.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
            if (!delegate.isQuitting()) delegate.quit();
        });
        renderer.settle();  // the window comes with the launch
        QTimer::singleShot(0, &delegate, [&delegate, &renderer] {
            delegate.finishLaunching();
            renderer.report();  // into the log file, which the launch has just started
        });
        code = app.exec();
        relaunch = delegate.relaunchProgram();
    }
    if (relaunch) {
        // The bus name and the lock are free again: the new program becomes the instance.
        const QByteArray program = QFile::encodeName(*relaunch);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        Log::error(QStringLiteral("无法重新启动 ") + *relaunch);
    }
    return code;
}

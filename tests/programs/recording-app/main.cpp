// The application's recording road without its window: starts the receiver and records until the
// process is ended. Tests run it as a child process so that they can kill it in the middle of a track.
//   recording-app HELPER_BIN_DIR LOG_FILE
// The home folders and TUNDRA_MUSIC_HELPER_DIR come from the environment.
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "platform/ProcessSetup.h"
#include "receiver/ReceiverController.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    platform::ignoreSigpipe();
    QCoreApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QCoreApplication::setApplicationName(QStringLiteral("tundra-music"));
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    Log::startFileLogging(QString::fromLocal8Bit(argv[2]));
    AppState state;
    MusicLibrary library(AppPaths::libraryRoot());
    ReceiverController::Options options;
    options.helperBinDir = QString::fromLocal8Bit(argv[1]);
    ReceiverController controller(state, library, options);
    controller.start();
    return app.exec();
}

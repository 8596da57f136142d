/*
 * Creates the receiver's three named pipes at their application paths and removes them. prepare()
 * calls remove() first, so each start makes fresh pipes with mode 0600.
 */
#include "receiver/pipes/ReceiverFifos.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "receiver/ReceiverError.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace ReceiverFifos {

namespace {
constexpr mode_t kPipeMode = 0600;
}

void prepare() {
    remove();
    for (const QString& path : {AppPaths::audioFIFO(), AppPaths::metaFIFO(), AppPaths::remoteFIFO()}) {
        if (::mkfifo(QFile::encodeName(path).constData(), kPipeMode) == 0) continue;
        const int error = errno;
        // EEXIST is tolerated and the existing path is kept. Any other error aborts with the path
        // and errno, and the remaining pipes are not created.
        if (error != EEXIST) throw ReceiverError::fifoCreateFailed(path, error);
    }
    Log::info(QStringLiteral("FIFO 已就绪: ") + AppPaths::audioFIFO() + QStringLiteral(" / ") + AppPaths::metaFIFO() +
              QStringLiteral(" / ") + AppPaths::remoteFIFO());
}

void remove() {
    for (const QString& path : {AppPaths::audioFIFO(), AppPaths::metaFIFO(), AppPaths::remoteFIFO()})
        QFile::remove(path);
}

}  // namespace ReceiverFifos

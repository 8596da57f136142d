/*
 * Runs the receiver with "-V", keeping at most 4096 bytes of its answer within the time limit, and
 * looks for AirPlay1 as a whole word in that answer.
 */
#include "receiver/helpers/ReceiverProfile.h"

#include "platform/ChildProcess.h"

#include <QFile>
#include <QRegularExpression>

namespace ReceiverProfile {

bool isAirPlay1Only(const QString& versionOutput) {
    // The lookarounds require a whole word: "xAirPlay1" and "AirPlay12" do not match, "-AirPlay1"
    // does.
    static const QRegularExpression marker(QStringLiteral("(?<![A-Za-z0-9])AirPlay1(?![A-Za-z0-9])"));
    return marker.match(versionOutput).hasMatch();
}

QString versionOf(const QString& executable, std::chrono::milliseconds limit) {
    const auto output = platform::captureOutput(QFile::encodeName(executable).toStdString(), {"-V"}, limit, 4096);
    return output ? QString::fromUtf8(output->data(), static_cast<qsizetype>(output->size())).trimmed() : QString();
}

}  // namespace ReceiverProfile

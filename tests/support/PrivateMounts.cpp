/*
 * Reruns the current test inside `unshare --mount` so it can bind-mount folders as root in a
 * namespace of its own; an environment marker tells the rerun apart from the parent.
 */
#include "support/PrivateMounts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace PrivateMounts {

namespace {
constexpr char marker[] = "TUNDRA_PRIVATE_MOUNTS";
}

bool available() { return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty(); }

bool here() {
    if (qgetenv(marker) == "1") return true;
    // The child runs this same test binary filtered to just the current test, with the marker set
    // so its own call returns true.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    // Output is merged so a failure message shows everything the child printed; the wait allows
    // five minutes.
    const bool finished = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the run in a private mount namespace failed:\n" << output.toStdString();
    // A skip inside the child would otherwise pass here unnoticed, so it counts as a failure.
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
    return false;
}

bool makeReadOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // Linux ignores read-only on the first bind mount, so the folder is bound onto itself and then
    // remounted read-only.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ADD_FAILURE() << "cannot mount " << folder.toStdString() << " read-only: " << std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace PrivateMounts

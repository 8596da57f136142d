/*
 * Gives each test a throwaway home. The TempHome constructor records HOME and the XDG variables,
 * points them into its own QTemporaryDir, creates an owner-only runtime folder and a user-dirs
 * file that names a Music folder. Its destructor puts each recorded variable back.
 * prepareTestProcess makes a similar redirection once for the whole process and names the
 * application, so it has to run before the QCoreApplication is built. writeFile, readFile and
 * entriesOf are small file helpers, and writeFile reports its errors as gtest failures.
 */
#include "support/TempHome.h"

#include "platform/ProcessSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
}

TempHome::TempHome() {
    // qgetenv gives a null QByteArray for an unset variable, which lets the destructor tell "was
    // unset" apart from "was set to empty".
    for (const char* name : kVariables) saved_[name] = qgetenv(name);
    // encodeName turns the path into the local 8-bit encoding that the environment functions take.
    const QByteArray home = QFile::encodeName(dir_.path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", home + "/.run");
    QDir().mkpath(path() + "/.run");
    // Owner read, write and execute only, as the XDG spec asks of a runtime folder; Qt checks
    // these permissions and complains otherwise.
    QFile::setPermissions(path() + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(path() + "/.config");
    // Naming $HOME/Music here makes the music location that Qt reads from this file match
    // musicDir().
    writeFile(path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
}

TempHome::~TempHome() {
    // A null saved value means the variable did not exist before, so it is removed rather than set
    // to empty.
    for (const auto& [name, value] : saved_) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

void TempHome::clearMusicFolder() {
    // A user-dirs entry that names the home folder itself means "no music folder" to Qt.
    writeFile(path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/\"\n");
}

void prepareTestProcess(const QTemporaryDir& home) {
    platform::ignoreSigpipe();
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_RUNTIME_DIR", path + "/.run");
    QDir().mkpath(home.path() + "/.run");
    QFile::setPermissions(home.path() + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCoreApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QCoreApplication::setApplicationName(QStringLiteral("tundra-music"));
}

// ASSERT_* in a void helper returns only from this function, so the calling test keeps running
// after a failed write.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

/*
 * Chooses and starts a program that sends files to a nearby device. items builds the file list
 * from the songs. commandsFor walks the fallbacks in order and returns at the first one that
 * yields commands. share then starts each command as a detached process. Only KDE Connect needs a
 * synchronous query, to learn which devices are reachable.
 */
#include "screens/FileSharing.h"

#include "library/LyricsStore.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

// KDE Connect's identifiers of the paired devices that are reachable now.
QStringList reachableDevices(const QString& program) {
    // The tool is given three seconds. A timeout, a crash or a non-zero exit all count as no
    // devices, and the process is then killed and given one more second to end.
    QProcess list;
    list.start(program, {QStringLiteral("--list-available"), QStringLiteral("--id-only")});
    if (!list.waitForFinished(3000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        list.kill();
        list.waitForFinished(1000);
        return {};
    }
    QStringList devices;
    // The tool prints one identifier per line; blank lines and surrounding whitespace are dropped.
    for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
        if (const QString id = QString::fromUtf8(line).trimmed(); !id.isEmpty()) devices.append(id);
    return devices;
}

}  // namespace

QStringList FileSharing::items(const QList<Song>& songs, const QString& libraryRoot, bool withLyrics) {
    QStringList files;
    for (const Song& song : songs) {
        // relativePath is joined to libraryRoot with a slash. A song whose audio file is missing
        // is skipped together with its lyrics.
        const QString audio = libraryRoot + QLatin1Char('/') + song.relativePath;
        if (!QFileInfo(audio).isFile()) continue;
        files.append(audio);
        if (!withLyrics) continue;
        const QString lyrics = LyricsStore::sidecarPath(audio);
        if (QFileInfo(lyrics).isFile()) files.append(lyrics);
    }
    return files;
}

QList<FileSharing::Command> FileSharing::commandsFor(const QStringList& files) {
    if (files.isEmpty()) return {};

    // The preference is split like a command line, so quoted arguments stay whole. If its first
    // word is not found as an executable, the preference is ignored and the next way is tried. For
    // example, "myshare --fast" with a.mp3 gives the found path of myshare and the arguments
    // --fast a.mp3.
    const QStringList configured = QProcess::splitCommand(QSettings().value(QLatin1String(commandKey)).toString());
    if (!configured.isEmpty()) {
        const QString program = QStandardPaths::findExecutable(configured.first());
        if (!program.isEmpty()) return {{program, configured.mid(1) + files}};
    }

    const QString kdeConnect = QStandardPaths::findExecutable(QStringLiteral("kdeconnect-cli"));
    if (!kdeConnect.isEmpty()) {
        // Only the first reachable device is used, and KDE Connect gets one --share call per file.
        const QStringList devices = reachableDevices(kdeConnect);
        if (!devices.isEmpty()) {
            QList<Command> commands;
            for (const QString& file : files)
                commands.append({kdeConnect, {QStringLiteral("--device"), devices.first(), QStringLiteral("--share"), file}});
            return commands;
        }
    }

    const QString bluetooth = QStandardPaths::findExecutable(QStringLiteral("bluetooth-sendto"));
    if (!bluetooth.isEmpty()) return {{bluetooth, files}};
    return {};
}

bool FileSharing::share(const QStringList& files) {
    const QList<Command> commands = commandsFor(files);
    if (commands.isEmpty()) return false;
    bool started = true;
    // startDetached is written before && so it runs for every command even after an earlier one
    // failed. The flag then records any failure.
    for (const Command& command : commands) started = QProcess::startDetached(command.program, command.arguments) && started;
    return started;
}

/*
 * Sends files to another device by trying three routes in order: a command from the settings, KDE
 * Connect's command-line tool, then bluetooth-sendto. Only the KDE Connect route is asynchronous.
 * share lists the devices in a child process; devicesListed then sends to a single device, emits
 * deviceChoiceRequested for several, or falls back to Bluetooth for none. pending_ and devices_
 * hold the files and devices until sendToDevice or cancelDeviceChoice, and lookup_ is the running
 * listing. Each program is started detached, so nothing waits for a transfer.
 */
#include "desktop/FileSharing.h"

#include "library/LyricsStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A device list that takes longer than this is given up: the share falls back as if none were there.
constexpr int lookupLimitMs = 10000;

}  // namespace

FileSharing::FileSharing(QObject* parent) : QObject(parent) {}

FileSharing::~FileSharing() {
    // The process is disconnected before the kill so that its signals cannot call devicesListed
    // during destruction; the wait lasts at most one second.
    if (lookup_) {
        lookup_->disconnect(this);
        lookup_->kill();
        lookup_->waitForFinished(1000);
        delete lookup_.data();
    }
}

QStringList FileSharing::items(const QList<Song>& songs, const QString& libraryRoot, bool withLyrics) {
    QStringList files;
    for (const Song& song : songs) {
        const QString audio = libraryRoot + QLatin1Char('/') + song.relativePath;
        // A song whose audio file is missing is skipped together with its lyrics.
        if (!QFileInfo(audio).isFile()) continue;
        files.append(audio);
        if (!withLyrics) continue;
        // The lyrics file follows its song's audio and is added only if it exists.
        const QString lyrics = LyricsStore::sidecarPath(audio);
        if (QFileInfo(lyrics).isFile()) files.append(lyrics);
    }
    return files;
}

QList<FileSharing::Device> FileSharing::parseDevices(const QByteArray& output) {
    QList<Device> devices;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        // The first blank separates the id from the name: "abc123 My Phone" gives id abc123 and
        // name "My Phone". A line without a name uses its id as the name.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString id = blank < 0 ? line : line.left(blank);
        const QString name = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        devices.append({id, name.isEmpty() ? id : name});
    }
    return devices;
}

QList<FileSharing::Command> FileSharing::kdeConnectCommands(const QString& program, const QString& deviceId,
                                                            const QStringList& files) {
    QList<Command> commands;
    for (const QString& file : files)
        commands.append({program, {QStringLiteral("--device"), deviceId, QStringLiteral("--share"), file}});
    return commands;
}

void FileSharing::share(const QStringList& files) {
    // A new share drops any earlier device choice or a listing still in progress.
    cancelDeviceChoice();
    if (files.isEmpty()) {
        Q_EMIT failed();
        return;
    }
    // The configured command is split like a shell line, and its first word is looked up on PATH.
    // The files follow its own arguments. If the program is not found, the KDE Connect route is
    // tried.
    const QStringList configured = QProcess::splitCommand(QSettings().value(QLatin1String(commandKey)).toString());
    if (!configured.isEmpty()) {
        const QString program = QStandardPaths::findExecutable(configured.first());
        if (!program.isEmpty()) {
            start({{program, configured.mid(1) + files}});
            return;
        }
    }
    // kdeConnect_ is kept for sendToDevice, which runs after the listing.
    kdeConnect_ = QStandardPaths::findExecutable(QStringLiteral("kdeconnect-cli"));
    if (kdeConnect_.isEmpty()) {
        if (!startBluetooth(files)) Q_EMIT failed();
        return;
    }
    pending_ = files;
    auto* lookup = new QProcess(this);
    lookup_ = lookup;
    connect(lookup, &QProcess::finished, this, &FileSharing::devicesListed);
    connect(lookup, &QProcess::errorOccurred, this, [this, lookup](QProcess::ProcessError error) {
        // A process that fails to start emits no finished, so that case reaches devicesListed
        // here. The comparison ignores a process that has since been cancelled or replaced.
        if (error == QProcess::FailedToStart && lookup == lookup_) devicesListed();
    });
    // The timer is a child of the process and dies with it. A killed listing does not exit
    // normally, and devicesListed treats that as no devices.
    QTimer::singleShot(lookupLimitMs, lookup, [lookup] { lookup->kill(); });
    lookup->start(kdeConnect_, {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")});
}

void FileSharing::devicesListed() {
    QProcess* lookup = lookup_;
    lookup_ = nullptr;
    // lookup_ is cleared first, so a second call for the same listing returns here.
    if (!lookup) return;
    // A crash, a kill or a non-zero exit all count as no devices.
    const bool listed = lookup->exitStatus() == QProcess::NormalExit && lookup->exitCode() == 0;
    devices_ = listed ? parseDevices(lookup->readAllStandardOutput()) : QList<Device>();
    lookup->deleteLater();
    if (devices_.size() == 1) {
        sendToDevice(0);
    } else if (devices_.size() > 1) {
        Q_EMIT deviceChoiceRequested();
    } else {
        // With no device, the files go to Bluetooth and pending_ is emptied.
        const QStringList files = std::exchange(pending_, {});
        if (!startBluetooth(files)) Q_EMIT failed();
    }
}

QStringList FileSharing::deviceNames() const {
    QStringList names;
    for (const Device& device : devices_) names.append(device.name);
    return names;
}

void FileSharing::sendToDevice(int index) {
    // An out-of-range index, or a call made after the files were sent or cancelled, does nothing.
    if (index < 0 || index >= devices_.size() || pending_.isEmpty()) return;
    start(kdeConnectCommands(kdeConnect_, devices_[index].id, std::exchange(pending_, {})));
    devices_.clear();
}

void FileSharing::cancelDeviceChoice() {
    pending_.clear();
    devices_.clear();
    if (lookup_) {
        QProcess* lookup = lookup_;
        lookup_ = nullptr;
        // The process is disconnected before the kill so that its signals cannot reach
        // devicesListed.
        lookup->disconnect(this);
        lookup->kill();
        lookup->deleteLater();
    }
}

bool FileSharing::startBluetooth(const QStringList& files) {
    const QString bluetooth = QStandardPaths::findExecutable(QStringLiteral("bluetooth-sendto"));
    // An empty file list also returns false, so the caller emits failed.
    if (bluetooth.isEmpty() || files.isEmpty()) return false;
    start({{bluetooth, files}});
    return true;
}

void FileSharing::start(const QList<Command>& commands) {
    bool started = true;
    for (const Command& command : commands)
        started = QProcess::startDetached(command.program, command.arguments) && started;
    if (!started) Q_EMIT failed();
}

#pragma once

#include "library/Song.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Sending songs to a nearby device, the Linux stand-in for the Mac's AirDrop: the command a user set in
// the preferences, else KDE Connect to a reachable device the user picks, else the Bluetooth file
// sender. Nothing here waits: KDE Connect's devices are asked for by a child process whose answer
// arrives later. The senders are started on their own (never through a shell) and not followed further.
class FileSharing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library screen")
    Q_PROPERTY(QStringList deviceNames READ deviceNames NOTIFY deviceChoiceRequested)

public:
    // Preference: a command line; the files are appended as its last arguments.
    static constexpr const char* commandKey = "share.command";

    struct Command {
        QString program;
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };
    struct Device {
        QString id;
        QString name;
        friend bool operator==(const Device&, const Device&) = default;
    };

    explicit FileSharing(QObject* parent = nullptr);
    ~FileSharing() override;

    // The files to share, in song order: each song's audio file that exists, followed by its lyrics
    // sidecar when `withLyrics` and the sidecar exists.
    static QStringList items(const QList<Song>& songs, const QString& libraryRoot, bool withLyrics);
    // The devices of `kdeconnect-cli --list-available --id-name-only`: "<id> <name>" a line.
    static QList<Device> parseDevices(const QByteArray& output);
    // KDE Connect's commands that send each file to `deviceId`.
    static QList<Command> kdeConnectCommands(const QString& program, const QString& deviceId, const QStringList& files);

    // Shares `files`: at once through a configured command; through KDE Connect once its devices are
    // known (one device is used, several are offered in `deviceChoiceRequested`); through Bluetooth
    // without KDE Connect devices. `failed` when there is nothing to share or no way to share it.
    void share(const QStringList& files);

    QStringList deviceNames() const;
    Q_INVOKABLE void sendToDevice(int index);  // the user's choice among the offered devices
    Q_INVOKABLE void cancelDeviceChoice();

Q_SIGNALS:
    void deviceChoiceRequested();
    void failed();

private:
    void devicesListed();
    bool startBluetooth(const QStringList& files);
    void start(const QList<Command>& commands);

    QStringList pending_;
    QList<Device> devices_;
    QString kdeConnect_;
    QPointer<QProcess> lookup_;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

// A fresh home for one test: HOME and the XDG folders point into a temporary folder that is removed
// afterwards; the previous values come back on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();

    QString path() const { return dir_.path(); }
    QString dataDir() const { return path() + "/.local/share"; }
    QString musicDir() const { return path() + "/Music"; }
    QString supportDir() const { return dataDir() + "/tundra-music"; }

    // Makes the XDG music folder report nothing, so the home folder stands in.
    void clearMusicFolder();

private:
    QTemporaryDir dir_;
    std::map<QByteArray, QByteArray> saved_;
};

// Before the application object exists: every test process gets its own home before Qt reads any
// setting, so no test touches the real one; a closed pipe is an error, not a signal.
void prepareTestProcess(const QTemporaryDir& home);

// Writes `bytes` to `path`, creating its folders; fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Names of the entries of a folder (hidden ones too), sorted; empty when it does not exist.
QStringList entriesOf(const QString& folder);

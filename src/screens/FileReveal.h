#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

// Shows files selected in the desktop's file manager: the freedesktop FileManager1 service on the session
// bus, else each of their folders opened with the desktop's default handler. Whether the files exist is
// not checked.
class FileReveal : public QObject {
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const QString& folder)>;

    explicit FileReveal(QObject* parent = nullptr);
    // With another bus and another way of opening a folder (tests).
    FileReveal(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);

    // Returns at once; the fallback runs when the bus answers with an error.
    void reveal(const QStringList& paths);

    // The folders of `paths`, each once, in order of first appearance.
    static QStringList foldersOf(const QStringList& paths);

Q_SIGNALS:
    void finished();  // after the file manager answered or the folders were opened

private:
    void openFolders(const QStringList& paths);

    QDBusConnection bus_;
    FolderOpener openFolder_;
};

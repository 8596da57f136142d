#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

// Shows files or folders selected in the desktop's file manager: the freedesktop FileManager1 service
// on the session bus, else what they are in opened with the desktop's default handler (a folder
// itself, a file's folder). The one place that calls the file manager; nothing here waits for the bus.
// Whether the files exist is not checked.
class FileReveal : public QObject {
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const QString& folder)>;

    explicit FileReveal(QObject* parent = nullptr);
    // With another bus and another way of opening a folder (tests).
    FileReveal(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);

    // Returns at once; the fallback runs when the bus answers with an error (no file manager, say).
    void reveal(const QStringList& paths);

    // What the fallback opens for `paths`: a folder itself, a file's folder; each once, in order.
    static QStringList foldersOf(const QStringList& paths);

Q_SIGNALS:
    void finished();  // after the file manager answered or the folders were opened

private:
    void openFolders(const QStringList& paths);

    QDBusConnection bus_;
    FolderOpener openFolder_;
};

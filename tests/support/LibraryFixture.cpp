#include "support/LibraryFixture.h"

#include "core/AppPaths.h"
#include "support/WaitUntil.h"

#include <QDir>

#include <utility>

#include <gtest/gtest.h>

LibraryFixture::LibraryFixture() : root_(AppPaths::libraryRoot()) {}

LibraryFixture::~LibraryFixture() {
    if (library_) library_->shutdown();
}

void LibraryFixture::addFile(const QString& relativePath, const QString& title, const QString& artist,
                             const QString& album, double duration, std::optional<QByteArray> artwork) {
    tags_.insert(QDir::cleanPath(root_ + "/" + relativePath), {title, artist, album, duration, std::move(artwork)});
    if (library_)
        write(relativePath);
    else
        pending_.append(relativePath);
}

void LibraryFixture::write(const QString& relativePath) {
    writeFile(root_ + "/" + relativePath, ("audio of " + relativePath).toUtf8());
}

MusicLibrary& LibraryFixture::library() {
    if (!library_) {
        // A file the test listed has the tags it gave; any other (a real audio file a test copied or
        // imported) is read as the application reads it.
        library_ = std::make_unique<MusicLibrary>(root_, [this](const QString& path) {
            const auto listed = tags_.constFind(QDir::cleanPath(path));
            return listed != tags_.constEnd() ? *listed : AudioMetadata::read(path);
        });
        library_->start();
        rescan();  // queued after the start's own scan, so both have been published when it completes
        // One scan per file: each new song is added after the one before, so the library's order is known.
        for (const QString& relativePath : std::exchange(pending_, {})) {
            write(relativePath);
            rescan();
        }
    }
    return *library_;
}

void LibraryFixture::rescan() {
    bool done = false;
    library().rescan([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

const Song& LibraryFixture::song(const QString& title) const {
    for (const Song& song : library_->songs())
        if (song.displayTitle() == title) return song;
    ADD_FAILURE() << "no song " << title.toStdString();
    static const Song none;
    return none;
}

// Feeds arbitrary bytes as an audio file to the tag reading (our FLAC block walk, FFmpeg, TagLib) and
// to the FLAC tagger. Property: a tag rewrite that succeeds leaves a file the reader reads back with the
// tags just written.
#include "PropertyCheck.h"
#include "library/AudioMetadata.h"
#include "library/FlacTagger.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString& workFolder() {
    static const QString folder = [] {
        QByteArray pattern = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
        pattern += "/fuzz-flac-tags-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return QFile::decodeName(pattern);
    }();
    return folder;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the name, and so the reader and the format FFmpeg guesses first.
    static const char* const extensions[] = {"flac", "FLAC", "mp3", "wav", "m4a", "aiff"};
    const QString path = workFolder() + QStringLiteral("/input.") + QString::fromLatin1(extensions[data[0] % 6]);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data) + 1, qint64(size - 1));
    }
    const AudioMetadata::Info read = AudioMetadata::read(path);
    check(std::isfinite(read.duration) && read.duration >= 0, "a duration that is a number of seconds");

    TrackInfo track;
    track.artist = QStringLiteral("Artist");
    track.title = QStringLiteral("Tïtle 晴");
    track.album = QStringLiteral("Album");
    track.artwork = QByteArray("\xFF\xD8\xFF\xE0 cover", 10);
    bool tagged = true;
    try {
        FlacTagger::write(track, path);
    } catch (const FlacTagger::TagError&) {
        tagged = false;
    }
    if (tagged) {
        const std::optional<AudioMetadata::Info> back = AudioMetadata::readFlac(path);
        check(back.has_value(), "a rewritten file is FLAC");
        check(back->title == track.title && back->artist == track.artist && back->album == track.album,
              "the tags written are read back");
        check(back->artwork == track.artwork, "the cover written is read back");
    }
    QFile::remove(path);
    return 0;
}

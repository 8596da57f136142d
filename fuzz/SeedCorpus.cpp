// Writes the seed corpora of the two fuzz targets:
//   fuzz_seeds METADATA_DIR NOW_PLAYING_DIR CAPTURED_SESSION
// Metadata seeds are items cut from a captured receiver session plus items written the receiver's way;
// each seed starts with the byte that picks the chunk size. Now-playing seeds are property lists in both
// encodings, made with libplist.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

// Creates or truncates dir/name and reports true only when the open succeeds and every byte is
// written; main ANDs each result into ok, so one failed seed makes the exit status 1.
bool writeSeed(const QString& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir + u'/' + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Builds one item in the text form the cutter reads: type and code as hex of their bytes, the
// payload size in decimal, and a base64 data element only for a non-empty payload. For example, a
// 10-byte payload gives <length>10</length>.
QByteArray item(const char* type, const char* code, const QByteArray& payload) {
    QByteArray out = "<item><type>" + QByteArray(type).toHex() + "</type><code>" + QByteArray(code).toHex() +
                     "</code><length>" + QByteArray::number(payload.size()) + "</length>";
    if (!payload.isEmpty()) out += "\n<data encoding=\"base64\">\n" + payload.toBase64() + "</data>";
    return out + "</item>\n";
}

// Each value node becomes part of the returned dictionary, so the callers free only the root.
plist_t dict(std::initializer_list<std::pair<const char*, plist_t>> entries) {
    plist_t node = plist_new_dict();
    for (const auto& [key, value] : entries) plist_dict_set_item(node, key, value);
    return node;
}

// libplist allocates the output with malloc, so it is released with std::free once QByteArray has
// taken its own copy of the bytes.
QByteArray encode(plist_t root, bool binary) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    std::free(bytes);
    return result;
}

// The short form carries identifier, title, artist, a real duration and an unsigned elapsed time.
// The full form adds album, artwork identifier and four bytes of artwork data, so the seeds cover
// string, real, unsigned, data and boolean values.
plist_t nowPlaying(bool full) {
    plist_t info = dict({{"kMRMediaRemoteNowPlayingInfoContentItemIdentifier", plist_new_string("C0FFEE")},
                         {"kMRMediaRemoteNowPlayingInfoTitle", plist_new_string("夜曲")},
                         {"kMRMediaRemoteNowPlayingInfoArtist", plist_new_string("夜曲 — 周杰伦")},
                         {"kMRMediaRemoteNowPlayingInfoDuration", plist_new_real(226.5)},
                         {"kMRMediaRemoteNowPlayingInfoElapsedTime", plist_new_uint(12)}});
    if (full) {
        plist_dict_set_item(info, "kMRMediaRemoteNowPlayingInfoAlbum", plist_new_string("十一月的萧邦"));
        plist_dict_set_item(info, "kMRMediaRemoteNowPlayingInfoArtworkIdentifier", plist_new_string("art-7"));
        plist_dict_set_item(info, "kMRMediaRemoteNowPlayingInfoArtworkData", plist_new_data("\xff\xd8\xff\xe0", 4));
    }
    // The array holds info as its only element and then goes into params, so freeing the returned
    // root frees the whole tree.
    plist_t items = plist_new_array();
    plist_array_append_item(items, info);
    return dict({{"type", plist_new_string("updateMRNowPlayingInfo")},
                 {"params", dict({{"contentItems", items}, {"playbackState", plist_new_bool(1)}})}});
}

}  // namespace

// Exits with 2 on a wrong argument count. Exits with 1 when a folder cannot be made, the capture
// cannot be opened, or any seed fails to write.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s METADATA_DIR NOW_PLAYING_DIR CAPTURED_SESSION\n", argv[0]);
        return 2;
    }
    const QString metadataDir = QString::fromLocal8Bit(argv[1]), nowPlayingDir = QString::fromLocal8Bit(argv[2]);
    QFile capture(QString::fromLocal8Bit(argv[3]));
    if (!QDir().mkpath(metadataDir) || !QDir().mkpath(nowPlayingDir) || !capture.open(QIODevice::ReadOnly)) return 1;
    const QByteArray session = capture.readAll();

    bool ok = true;
    int count = 0;
    // Each captured item but the large cover on its own, and the session's opening as one stream.
    for (qsizetype at = 0; (at = session.indexOf("<item>", at)) >= 0;) {
        // Adding 7, the length of "</item>", puts end just past the closing tag; mid takes one
        // byte more than that. Items of 4096 bytes or more are left out. The leading '\x03' gives
        // the fuzzers a chunk of 1 + 3*16 = 49 bytes.
        const qsizetype end = session.indexOf("</item>", at) + 7;
        if (end - at < 4096) ok &= writeSeed(metadataDir, QStringLiteral("captured-%1").arg(count++), '\x03' + session.mid(at, end - at + 1));
        at = end;
    }
    // '\x00' gives a chunk of 1, so the session's first 1200 bytes are fed one byte at a time.
    ok &= writeSeed(metadataDir, QStringLiteral("captured-opening"), '\x00' + session.left(1200));
    plist_t list = nowPlaying(false);
    // '\x10' gives chunks of 1 + 16*16 = 257 bytes. The seed holds a binary now-playing list as a
    // copl item, an acre item, and a 300-byte PICT payload, followed by a hand-written item after
    // a CRLF.
    ok &= writeSeed(metadataDir, QStringLiteral("made-items"),
                    '\x10' + item("ssnc", "copl", encode(list, true)) + item("ssnc", "acre", "1927340582") +
                        item("ssnc", "PICT", QByteArray(300, '\xd8')) + "\r\n<item><type>636f7265</type>" +
                        "<code>6d696e6</code><length>3</length><data encoding=\"base64\">Rmly\nc3Q</data></item>");
    // item() kept only the encoded bytes, so the tree can be freed here.
    plist_free(list);

    // For each encoding this writes full, short and other-command seeds, so six files in all.
    for (bool binary : {true, false}) {
        const QString suffix = binary ? QStringLiteral(".bplist") : QStringLiteral(".xml");
        for (bool full : {true, false}) {
            plist_t root = nowPlaying(full);
            ok &= writeSeed(nowPlayingDir, (full ? QStringLiteral("full") : QStringLiteral("short")) + suffix, encode(root, binary));
            plist_free(root);
        }
        // Uses a different command type and puts the title at the top level rather than inside
        // contentItems.
        plist_t other = dict({{"type", plist_new_string("updateMRPlaybackQueue")}, {"kMRMediaRemoteNowPlayingInfoTitle", plist_new_string("T")}});
        ok &= writeSeed(nowPlayingDir, QStringLiteral("other-command") + suffix, encode(other, binary));
        plist_free(other);
    }
    return ok ? 0 : 1;
}

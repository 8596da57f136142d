#include "library/TagLibTags.h"

#include "library/LegacyText.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace TagLibTags {
namespace {

TagLib::String toTagLib(const QString& text) { return TagLib::String(text.toStdWString()); }

QString fromTagLib(const TagLib::String& text) { return QString::fromStdWString(text.toWString()); }

// A fixed-width field ends at its first NUL; the rest is filler.
TagLib::String legacyField(const TagLib::ByteVector& data) {
    const int end = data.find('\0');
    const QByteArrayView bytes(data.data(), end < 0 ? qsizetype(data.size()) : qsizetype(end));
    return toTagLib(LegacyText::decode(bytes).trimmed());
}

class LegacyId3v1Text : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override { return legacyField(data); }
};

class LegacyInfoText : public TagLib::RIFF::Info::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override { return legacyField(data); }
};

// TagLib keeps one handler per format for the whole process; ours never changes once set.
void useLegacyTextHandlers() {
    static const bool installed = [] {
        static const LegacyId3v1Text id3v1;
        static const LegacyInfoText info;
        TagLib::ID3v1::Tag::setStringHandler(&id3v1);
        TagLib::RIFF::Info::Tag::setStringHandler(&info);
        return true;
    }();
    (void)installed;
}

// The first non-empty value of each field, in the order of the tags given.
Texts merged(std::initializer_list<const TagLib::Tag*> tags) {
    Texts texts;
    for (const TagLib::Tag* tag : tags) {
        if (!tag) continue;
        if (texts.title.isEmpty()) texts.title = fromTagLib(tag->title());
        if (texts.artist.isEmpty()) texts.artist = fromTagLib(tag->artist());
        if (texts.album.isEmpty()) texts.album = fromTagLib(tag->album());
    }
    return texts;
}

}  // namespace

std::optional<Texts> read(int descriptor, const QString& extension) {
    useLegacyTextHandlers();
    // The stream closes what it was given: a copy of our descriptor.
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    TagLib::FileStream stream(copy, true);
    if (!stream.isOpen()) {
        ::close(copy);
        return std::nullopt;
    }
    stream.seek(0);
    if (extension == u"mp3") {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return std::nullopt;
        return merged({file.ID3v2Tag(), file.APETag(), file.ID3v1Tag()});
    }
    if (extension == u"wav") {
        // The ID3 chunk names more and in Unicode; the INFO chunk fills what it leaves out.
        TagLib::RIFF::WAV::File file(&stream, false);
        if (!file.isValid()) return std::nullopt;
        return merged({file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, file.InfoTag()});
    }
    if (extension == u"aif" || extension == u"aiff") {
        TagLib::RIFF::AIFF::File file(&stream, false);
        if (!file.isValid()) return std::nullopt;
        return merged({file.tag()});
    }
    if (extension == u"m4a" || extension == u"alac") {
        TagLib::MP4::File file(&stream, false);
        if (!file.isValid()) return std::nullopt;
        return merged({file.tag()});
    }
    return std::nullopt;
}

}  // namespace TagLibTags

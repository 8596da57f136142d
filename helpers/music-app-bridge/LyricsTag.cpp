/*
 * Writes lyrics into a copied audio file with TagLib, choosing the kind of tag from formatName's
 * extension rather than from path. MP4-family files get an MP4 lyrics item, and MP3, WAV and AIFF
 * get a single ID3v2 USLT frame. FLAC, Vorbis and Opus get a LYRICS comment field that replaces
 * earlier ones, and any other format goes through TagLib's generic property map. invalid, saved
 * and unsupported build the outcomes; saved(true) returns a default outcome, which the copier
 * treats as success.
 */
#include "music-app-bridge/LyricsTag.h"

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace bridge {
namespace {

std::string lowerExtension(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension;
    // "Song.MP3" gives "mp3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// One USLT frame with the lyrics, replacing any there were.
void setUnsynchronizedLyrics(TagLib::ID3v2::Tag* tag, const TagLib::String& text) {
    // Removing the old frames first leaves exactly one lyrics frame.
    tag->removeFrames("USLT");
    auto frame = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF8);
    frame->setLanguage("und");
    frame->setText(text);
    // The tag owns the frame once it is added, so the unique_ptr lets go of it.
    tag->addFrame(frame.release());
}

using Status = LyricsTagOutcome::Status;

LyricsTagOutcome invalid(const std::string& what) { return {Status::failed, "cannot read the copy as " + what}; }
LyricsTagOutcome saved(bool ok, const std::string& what) {
    if (ok) return {};
    // saved(false, "MP3") gives "cannot save the lyrics into the MP3 copy"; an empty what leaves
    // out the word and its space.
    return {Status::failed, "cannot save the lyrics into the " + (what.empty() ? std::string() : what + " ") + "copy"};
}
LyricsTagOutcome unsupported() { return {Status::unsupported, "the copy's format cannot hold lyrics"}; }

}  // namespace

LyricsTagOutcome writeLyricsTag(const std::string& path, const std::string& formatName, const std::string& lyrics) {
    const TagLib::String text(lyrics, TagLib::String::UTF8);
    const std::string ext = lowerExtension(formatName);
    const char* file = path.c_str();

    if (ext == "m4a" || ext == "mp4" || ext == "m4b" || ext == "m4p") {
        // The false argument skips reading audio properties, since only the tag is changed.
        TagLib::MP4::File mp4(file, false);
        if (!mp4.isValid() || !mp4.tag()) return invalid("MP4");
        mp4.tag()->setItem("\251lyr", TagLib::StringList(text));
        return saved(mp4.save(), "MP4");
    }
    if (ext == "mp3") {
        TagLib::MPEG::File mpeg(file, false);
        if (!mpeg.isValid()) return invalid("MP3");
        setUnsynchronizedLyrics(mpeg.ID3v2Tag(true), text);
        // Saves only an ID3v2 tag, as version 2.4, stripping none of the other tags and copying
        // nothing into them.
        return saved(mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                               TagLib::File::DoNotDuplicate),
                     "MP3");
    }
    if (ext == "wav") {
        TagLib::RIFF::WAV::File wav(file, false);
        if (!wav.isValid()) return invalid("WAV");
        setUnsynchronizedLyrics(wav.ID3v2Tag(), text);
        // The ID3 chunk only: TagLib would render the INFO chunk anew in its own text rule, dropping
        // single-byte (Windows-1252) fields and leaving an empty LIST chunk that players refuse.
        return saved(wav.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone), "WAV");
    }
    if (ext == "aif" || ext == "aiff" || ext == "aifc") {
        TagLib::RIFF::AIFF::File aiff(file, false);
        if (!aiff.isValid() || !aiff.tag()) return invalid("AIFF");
        setUnsynchronizedLyrics(aiff.tag(), text);
        return saved(aiff.save(), "AIFF");
    }
    if (ext == "flac") {
        TagLib::FLAC::File flac(file, false);
        if (!flac.isValid()) return invalid("FLAC");
        // The true argument replaces any LYRICS fields already present.
        flac.xiphComment(true)->addField("LYRICS", text, true);
        return saved(flac.save(), "FLAC");
    }
    if (ext == "ogg" || ext == "oga") {
        TagLib::Ogg::Vorbis::File vorbis(file, false);
        if (!vorbis.isValid() || !vorbis.tag()) return invalid("Ogg Vorbis");
        vorbis.tag()->addField("LYRICS", text, true);
        return saved(vorbis.save(), "Ogg");
    }
    if (ext == "opus") {
        TagLib::Ogg::Opus::File opus(file, false);
        if (!opus.isValid() || !opus.tag()) return invalid("Opus");
        opus.tag()->addField("LYRICS", text, true);
        return saved(opus.save(), "Opus");
    }

    // Any other format TagLib knows, by the file's extension.
    TagLib::FileRef ref(file, false);
    // A format TagLib does not recognise or cannot open counts as unable to hold lyrics, not as a
    // failure.
    if (ref.isNull() || !ref.file()) return unsupported();
    TagLib::PropertyMap properties = ref.file()->properties();
    properties.replace("LYRICS", TagLib::StringList(text));
    // setProperties returns the properties it could not store, so LYRICS among them means the
    // format has no place for lyrics.
    const TagLib::PropertyMap refused = ref.file()->setProperties(properties);
    if (refused.contains("LYRICS")) return unsupported();
    return saved(ref.file()->save(), "");
}

}  // namespace bridge

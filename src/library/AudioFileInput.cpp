#include "library/AudioFileInput.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

int openAudioInput(const QString& path, AVFormatContext** context) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mp3,mov,aac,wav,aiff,caf,flac", 0);
    // "file:" keeps a name that looks like another protocol ("concat:", "http:") a plain file name.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    *context = nullptr;
    const int status = avformat_open_input(context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    return status;
}

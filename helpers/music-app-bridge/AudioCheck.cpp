/*
 * Opens the file with FFmpeg, probes its streams and reports audio only when a best audio stream
 * exists and a length is known, either from the container's duration or from the stream's own
 * duration with a positive time base; once the open succeeds, the context is closed on every path.
 */
#include "music-app-bridge/AudioCheck.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace bridge {

bool opensAsAudio(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);  // standard error carries this program's own message only
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
    bool audio = false;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = context->streams[index];
            audio = context->duration > 0 || (stream->duration > 0 && stream->time_base.num > 0);
        }
    }
    avformat_close_input(&context);
    return audio;
}

}  // namespace bridge

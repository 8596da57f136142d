/*
 * Plays PCM frames through a PulseAudio stream that runs on its own threaded main loop. start
 * builds the loop, context and stream in turn, waiting up to kServerWaitUsec at each step, or it
 * resumes a stream that is still good. write copies whole frames into the server's buffer,
 * applying the volume as it goes. stop, flush and drain control what is already queued, and drain
 * finishes asynchronously, so a caller polls drained to see when it is done. Server callbacks
 * report at most one failure or device change per connection through the event handler, after
 * which the next start builds everything anew.
 */
#include "platform/AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The limit applies to each wait on its own; connect waits up to three times, so it can take about
// nine seconds.
constexpr pa_usec_t kServerWaitUsec = 3 * PA_USEC_PER_SEC;  // a hung server must not hold the caller forever
constexpr const char* kApplicationName = "Tundra Music";

// Only little-endian layouts are used; Float32 falls through to the float format.
pa_sample_format_t paFormat(AudioOutput::SampleType type) {
    switch (type) {
    case AudioOutput::SampleType::Int16: return PA_SAMPLE_S16LE;
    case AudioOutput::SampleType::Int32: return PA_SAMPLE_S32LE;
    case AudioOutput::SampleType::Float32: break;
    }
    return PA_SAMPLE_FLOAT32LE;
}

// Rounds half away from zero: an int16 sample of -3 at gain 0.5 becomes -2, and 1000 becomes 500.
template <typename Sample>
void scaleInts(const void* from, void* to, std::size_t bytes, float gain) {
    const auto* in = static_cast<const Sample*>(from);
    auto* out = static_cast<Sample*>(to);
    for (std::size_t i = 0, n = bytes / sizeof(Sample); i < n; ++i)
        out[i] = static_cast<Sample>(std::lround(static_cast<double>(in[i]) * gain));
}

// Copies `bytes` of samples, applying `gain` (0 to 1, so nothing can overflow).
void copyWithGain(AudioOutput::SampleType type, const void* from, void* to, std::size_t bytes, float gain) {
    // Full volume copies the bytes unchanged, with no rounding.
    if (gain == 1.0f) {
        std::memcpy(to, from, bytes);
        return;
    }
    // A trailing part of a sample is left unwritten; callers pass whole frames.
    switch (type) {
    case AudioOutput::SampleType::Float32: {
        const auto* in = static_cast<const float*>(from);
        auto* out = static_cast<float*>(to);
        for (std::size_t i = 0, n = bytes / sizeof(float); i < n; ++i) out[i] = in[i] * gain;
        return;
    }
    case AudioOutput::SampleType::Int16: scaleInts<std::int16_t>(from, to, bytes, gain); return;
    case AudioOutput::SampleType::Int32: scaleInts<std::int32_t>(from, to, bytes, gain); return;
    }
}

}  // namespace

// Everything below runs with the main loop's lock held: either on the caller's thread after
// pa_threaded_mainloop_lock, or in a callback on the loop's own thread.
struct AudioOutput::Impl {
    AudioOutput::Format format;
    std::string streamName;
    // The target fill level of the server's buffer; the queue may hold twice as much.
    std::uint32_t bufferBytes = 0;
    // Called from the loop's thread with the lock held, because only callbacks call report.
    AudioOutput::EventHandler onEvent;

    // A non-null loop means that start has run and disconnect has not.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string defaultSink;   // the server's default output when the stream was made
    bool established = false;  // events count only once the stream has played
    // Cleared by stop and by every reported event; write and writableBytes take nothing while it
    // is false.
    bool playing = false;
    bool eventSent = false;  // one event per connection: the owner rebuilds after it
    // Set by onTimeout and reset at the start of each waitFor.
    bool waitTimedOut = false;
    // The first server-info reply only records the default sink; later replies compare against it.
    bool serverInfoArrived = false;
    float gain = 1.0f;
    // Non-null from drain until endDrain; while set, drain starts no second drain.
    pa_operation* drainOperation = nullptr;
    bool drainDone = false;

    // Freeing the implementation tears down the stream, the context and the loop thread.
    ~Impl() { disconnect(); }

    // write, stop and flush call this, so new or dropped audio voids a drain in progress or
    // finished, and its callback cannot fire afterwards.
    void endDrain() {
        if (drainOperation) {
            pa_operation_cancel(drainOperation);
            pa_operation_unref(drainOperation);
            drainOperation = nullptr;
        }
        drainDone = false;
    }
    static void onDrained(pa_stream*, int success, void* self);

    bool connect(QString* error);
    void disconnect();
    bool waitFor(const std::function<bool()>& done);
    void report(AudioOutput::Event event);
    void askServerInfo();

    static void onContextState(pa_context*, void* self);
    static void onStreamState(pa_stream*, void* self);
    static void onStreamMoved(pa_stream*, void* self);
    static void onSubscription(pa_context*, pa_subscription_event_type_t, uint32_t, void* self);
    static void onServerInfo(pa_context*, const pa_server_info* info, void* self);
    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
};

// Problems during connect are ignored here, since established is still false; connect's return
// reports them. After an event, playing is false until a new start rebuilds the connection.
void AudioOutput::Impl::report(AudioOutput::Event event) {
    if (!established || eventSent) return;
    eventSent = true;
    playing = false;
    if (onEvent) onEvent(event);
}

void AudioOutput::Impl::onContextState(pa_context* context, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) impl->report(AudioOutput::Event::Failed);
    // Each state change wakes waitFor so it can test its condition again.
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void AudioOutput::Impl::onStreamState(pa_stream* stream, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Terminated is also reached in disconnect, but the callback is cleared before that, so a
    // normal teardown reports nothing.
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) impl->report(AudioOutput::Event::Failed);
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void AudioOutput::Impl::onDrained(pa_stream*, int success, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // A failed drain leaves drainDone false, so drained keeps answering false.
    impl->drainDone = success != 0;
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void AudioOutput::Impl::onStreamMoved(pa_stream*, void* self) {
    // The server moved the stream to another sink, for example when that device was removed.
    static_cast<Impl*>(self)->report(AudioOutput::Event::DeviceChanged);
}

void AudioOutput::Impl::onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    // Server events include changes of the default sink; a fresh query finds out which sink it is
    // now.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
        static_cast<Impl*>(self)->askServerInfo();
}

void AudioOutput::Impl::askServerInfo() {
    // The reply arrives through onServerInfo; the operation itself is not kept.
    if (pa_operation* op = pa_context_get_server_info(context, &Impl::onServerInfo, this)) pa_operation_unref(op);
}

void AudioOutput::Impl::onServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const std::string sink = info && info->default_sink_name ? info->default_sink_name : "";
    // Example: the default is "A" at connect; a later reply naming "B" stores it and reports
    // DeviceChanged.
    if (!impl->serverInfoArrived) {
        impl->serverInfoArrived = true;
        impl->defaultSink = sink;
    } else if (sink != impl->defaultSink) {
        impl->defaultSink = sink;
        impl->report(AudioOutput::Event::DeviceChanged);
    }
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void AudioOutput::Impl::onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // Only the flag is set; waitFor decides what the timeout means.
    impl->waitTimedOut = true;
    pa_threaded_mainloop_signal(impl->loop, 0);
}

// Waits on the loop until `done` holds or kServerWaitUsec pass; false on time-out.
bool AudioOutput::Impl::waitFor(const std::function<bool()>& done) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval deadline{};
    pa_gettimeofday(&deadline);
    // The deadline is absolute: now plus three seconds.
    pa_timeval_add(&deadline, kServerWaitUsec);
    waitTimedOut = false;
    // The timer fires on the loop's thread, and pa_threaded_mainloop_wait releases the lock while
    // it sleeps.
    pa_time_event* timer = api->time_new(api, &deadline, &Impl::onTimeout, this);
    while (!done() && !waitTimedOut) pa_threaded_mainloop_wait(loop);
    // The timer is freed on every path, so it cannot fire into a later wait.
    api->time_free(timer);
    // The condition is tested again, so a result that arrives together with the timeout still
    // counts.
    return done();
}

bool AudioOutput::Impl::connect(QString* error) {
    // error may be null; the caller then gets only false.
    auto fail = [&](const char* what, int code) {
        if (error) *error = QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(code));
        return false;
    };

    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tundra-music");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), kApplicationName, props);
    pa_proplist_free(props);
    if (!context) return fail("context", PA_ERR_INTERNAL);
    pa_context_set_state_callback(context, &Impl::onContextState, this);
    // Never start a sound server of our own: without one, the output simply does not play.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail("connect", pa_context_errno(context));
    auto contextSettled = [this] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!waitFor(contextSettled)) return fail("connect", PA_ERR_TIMEOUT);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return fail("connect", pa_context_errno(context));

    // Server events are subscribed to before the first query, so a change of default sink right
    // after it is still seen.
    pa_context_set_subscribe_callback(context, &Impl::onSubscription, this);
    if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
    serverInfoArrived = false;
    askServerInfo();
    // The first reply sets the baseline for defaultSink; the wait also ends if the context drops
    // meanwhile.
    if (!waitFor([this] { return serverInfoArrived || pa_context_get_state(context) != PA_CONTEXT_READY; }) ||
        pa_context_get_state(context) != PA_CONTEXT_READY)
        return fail("server info", pa_context_errno(context));

    const pa_sample_spec spec{paFormat(format.sample), static_cast<uint32_t>(format.rate),
                              static_cast<uint8_t>(format.channels)};
    pa_channel_map map;
    // The default channel layout for the channel count, e.g. front left and right for two.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream = pa_stream_new(context, streamName.c_str(), &spec, &map);
    if (!stream) return fail("stream", pa_context_errno(context));
    pa_stream_set_state_callback(stream, &Impl::onStreamState, this);
    pa_stream_set_moved_callback(stream, &Impl::onStreamMoved, this);

    pa_buffer_attr attr{};
    // Example: 48000 Hz, 100 ms and 8 bytes per frame give 4800 frames, so tlength is 38400 and
    // maxlength is 76800 bytes.
    attr.tlength = bufferBytes;
    attr.maxlength = 2 * bufferBytes;
    // -1 lets the server choose prebuffering, request size and fragment size.
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // No device: the server's default, which the server itself follows when the default changes.
    // Timing updates keep latency() current between the server's reports.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return fail("playback", pa_context_errno(context));
    auto streamSettled = [this] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    };
    if (!waitFor(streamSettled)) return fail("playback", PA_ERR_TIMEOUT);
    // Settled but not READY: the stream failed, and the context's error says why.
    if (pa_stream_get_state(stream) != PA_STREAM_READY) return fail("playback", pa_context_errno(context));
    return true;
}

// Callbacks are cleared before the stream and context are disconnected, so their ending states
// report nothing and no callback reaches a freed Impl.
void AudioOutput::Impl::disconnect() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    endDrain();
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    // The lock is released before the loop thread is stopped and freed.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    // eventSent is left as it is; start clears it before reconnecting.
    playing = false;
    established = false;
}

AudioOutput::AudioOutput(Format format, QString streamName, std::chrono::milliseconds bufferTime, EventHandler onEvent)
    : format_(format), impl_(std::make_unique<Impl>()) {
    impl_->format = format;
    impl_->streamName = streamName.toStdString();
    // Computed in long long so that rate times milliseconds cannot overflow an int.
    const auto frames = static_cast<std::uint32_t>(static_cast<long long>(format.rate) * bufferTime.count() / 1000);
    // At least one frame, so a zero buffer time still gives a non-empty target.
    impl_->bufferBytes = std::max<std::uint32_t>(frames, 1) * static_cast<std::uint32_t>(format.bytesPerFrame());
    impl_->onEvent = std::move(onEvent);
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::start(QString* error) {
    Impl& impl = *impl_;
    if (impl.loop) {
        pa_threaded_mainloop_lock(impl.loop);
        // An existing stream is reused only if it is still READY and has reported no event;
        // corking it off resumes playback.
        const bool usable = !impl.eventSent && impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY;
        if (usable) {
            if (pa_operation* op = pa_stream_cork(impl.stream, 0, nullptr, nullptr)) pa_operation_unref(op);
            impl.playing = true;
        }
        pa_threaded_mainloop_unlock(impl.loop);
        if (usable) return true;
        // A dead or reported connection is torn down fully and rebuilt below.
        impl.disconnect();
    }

    impl.eventSent = false;
    impl.established = false;
    impl.loop = pa_threaded_mainloop_new();
    if (!impl.loop || pa_threaded_mainloop_start(impl.loop) < 0) {
        if (error) *error = QStringLiteral("cannot start the audio thread");
        // The loop is freed if it was made but its thread did not start.
        if (impl.loop) pa_threaded_mainloop_free(impl.loop);
        impl.loop = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(impl.loop);
    const bool connected = impl.connect(error);
    impl.playing = connected;
    // established turns true only after connect succeeds, so problems during the connection never
    // reach the handler.
    impl.established = connected;
    pa_threaded_mainloop_unlock(impl.loop);
    if (!connected) impl.disconnect();
    return connected;
}

void AudioOutput::stop() {
    Impl& impl = *impl_;
    if (!impl.loop) return;
    pa_threaded_mainloop_lock(impl.loop);
    impl.endDrain();
    if (impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY) {
        // Corking pauses the stream and flushing drops queued audio, so start resumes with no
        // stale sound.
        if (pa_operation* op = pa_stream_cork(impl.stream, 1, nullptr, nullptr)) pa_operation_unref(op);
        if (pa_operation* op = pa_stream_flush(impl.stream, nullptr, nullptr)) pa_operation_unref(op);
    }
    impl.playing = false;
    pa_threaded_mainloop_unlock(impl.loop);
}

void AudioOutput::flush() {
    Impl& impl = *impl_;
    if (!impl.loop) return;
    pa_threaded_mainloop_lock(impl.loop);
    impl.endDrain();
    // Drops queued audio but does not pause; playing is unchanged.
    if (impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY)
        if (pa_operation* op = pa_stream_flush(impl.stream, nullptr, nullptr)) pa_operation_unref(op);
    pa_threaded_mainloop_unlock(impl.loop);
}

void AudioOutput::setVolume(float volume) {
    // Clamped to 0 through 1: 1.5 gives 1, and -0.2 or NaN gives 0.
    if (!(volume > 0.0f)) volume = 0.0f;  // NaN too
    impl_->gain = std::min(volume, 1.0f);
}

// Returns the bytes taken, always whole frames and possibly fewer than given; 0 when not playing
// or not ready.
std::size_t AudioOutput::write(const void* data, std::size_t bytes) {
    Impl& impl = *impl_;
    if (!impl.loop || bytes == 0) return 0;
    const std::size_t frame = static_cast<std::size_t>(format_.bytesPerFrame());
    std::size_t taken = 0;

    pa_threaded_mainloop_lock(impl.loop);
    // New data voids an earlier drain, so drained turns false again.
    impl.endDrain();
    if (impl.playing && impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY) {
        // The server asks for `writable` bytes to reach its target; up to maxlength may be queued, which
        // absorbs the jitter of a live source.
        std::size_t room = pa_stream_writable_size(impl.stream);
        const pa_buffer_attr* attr = pa_stream_get_buffer_attr(impl.stream);
        if (room == static_cast<std::size_t>(-1)) room = 0;
        // Example: writable 4000, tlength 38400, maxlength 76800 gives room 42400; 50000 bytes
        // offered become 42400, already a multiple of 8.
        if (attr && attr->maxlength > attr->tlength) room += attr->maxlength - attr->tlength;
        std::size_t wanted = std::min(bytes, room) / frame * frame;
        const auto* from = static_cast<const std::uint8_t*>(data);
        while (wanted > 0) {
            void* buffer = nullptr;
            std::size_t size = wanted;
            // The server lends a buffer that may be smaller than asked; size comes back as its
            // real length.
            if (pa_stream_begin_write(impl.stream, &buffer, &size) < 0 || !buffer) break;
            size = std::min(size, wanted) / frame * frame;
            // Less than one frame fits, so the borrowed buffer is handed back unused.
            if (size == 0) {
                pa_stream_cancel_write(impl.stream);
                break;
            }
            copyWithGain(format_.sample, from + taken, buffer, size, impl.gain);
            // A failed write stops the loop; taken counts only the bytes already sent.
            if (pa_stream_write(impl.stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            taken += size;
            wanted -= size;
        }
    }
    pa_threaded_mainloop_unlock(impl.loop);
    return taken;
}

// Gives only what the server asks for to reach its target, without the slack up to maxlength that
// write also accepts.
std::size_t AudioOutput::writableBytes() const {
    Impl& impl = *impl_;
    if (!impl.loop) return 0;
    pa_threaded_mainloop_lock(impl.loop);
    std::size_t bytes = 0;
    if (impl.playing && impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY) {
        bytes = pa_stream_writable_size(impl.stream);
        if (bytes == static_cast<std::size_t>(-1)) bytes = 0;
    }
    pa_threaded_mainloop_unlock(impl.loop);
    return bytes / static_cast<std::size_t>(format_.bytesPerFrame()) *
           static_cast<std::size_t>(format_.bytesPerFrame());
}

bool AudioOutput::isPlaying() const {
    Impl& impl = *impl_;
    if (!impl.loop) return false;
    pa_threaded_mainloop_lock(impl.loop);
    const bool playing = impl.playing;
    pa_threaded_mainloop_unlock(impl.loop);
    return playing;
}

// None when there is no ready stream or no timing data yet; a negative latency is given as zero.
std::optional<std::chrono::microseconds> AudioOutput::latency() const {
    Impl& impl = *impl_;
    if (!impl.loop) return std::nullopt;
    std::optional<std::chrono::microseconds> result;
    pa_threaded_mainloop_lock(impl.loop);
    pa_usec_t usec = 0;
    int negative = 0;
    if (impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY &&
        pa_stream_get_latency(impl.stream, &usec, &negative) == 0)
        result = std::chrono::microseconds(negative ? 0 : static_cast<std::int64_t>(usec));
    pa_threaded_mainloop_unlock(impl.loop);
    return result;
}

// Starts at most one drain; drained later tells when it has finished, and write, stop or flush
// cancel it.
void AudioOutput::drain() {
    Impl& impl = *impl_;
    if (!impl.loop) return;
    pa_threaded_mainloop_lock(impl.loop);
    if (!impl.drainOperation && !impl.drainDone && impl.stream && pa_stream_get_state(impl.stream) == PA_STREAM_READY)
        impl.drainOperation = pa_stream_drain(impl.stream, &Impl::onDrained, &impl);
    pa_threaded_mainloop_unlock(impl.loop);
}

// True only after a drain succeeded with no write, stop or flush since.
bool AudioOutput::drained() const {
    Impl& impl = *impl_;
    if (!impl.loop) return false;
    pa_threaded_mainloop_lock(impl.loop);
    const bool done = impl.drainDone;
    pa_threaded_mainloop_unlock(impl.loop);
    return done;
}

}  // namespace platform

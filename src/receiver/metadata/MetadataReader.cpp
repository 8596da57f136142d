/*
 * Reads the metadata pipe on its own thread: it opens the pipe, reads 4096-byte chunks, cuts them
 * into items and sends each on by its code. One stop flag sits behind a mutex and is paired with a
 * condition variable. Both loops check it and every pause waits on it, so a stop() from another
 * thread is seen at the next check and cuts any pause short. Each connection gets a new cutter, so
 * a partial item left by one writer is never joined to the next writer's bytes.
 */
#include "receiver/metadata/MetadataReader.h"

#include "core/Log.h"
#include "core/LogTexts.h"
#include "receiver/metadata/MetadataItemCutter.h"
#include "receiver/metadata/MetadataPipeItem.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr const char* kThreadName = "tundra-music.metadata";
constexpr std::size_t kStackBytes = 1 << 20;
constexpr qsizetype kChunkBytes = 4096;
constexpr auto kOpenLimit = 500ms;
constexpr auto kRetryPause = 500ms;
constexpr auto kReconnectPause = 200ms;
constexpr qsizetype kExcerptCharacters = 120;
constexpr qsizetype kExcerptBytes = kExcerptCharacters * 64;  // more than the characters can take

// The first `count` user-perceived characters, so a cut never splits one.
QString firstCharacters(const QString& text, qsizetype count) {
    // Only 16 code units per wanted character are searched, so a long text is never scanned whole;
    // for 120 characters that is at most 1920 units.
    const QString head = text.left(count * 16);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    // Each step moves to the next grapheme boundary. The loop stops after `count` steps or at the
    // end of the head. When no boundary is left, -1 comes back and the whole head is returned.
    for (qsizetype i = 0; i < count && end >= 0 && end < head.size(); ++i) end = finder.toNextBoundary();
    return end < 0 ? head : head.left(end);
}

void logUnreadable(const QString& itemText) {
    Log::warn(QStringLiteral("[?] 无法解析的元数据条目: ") + firstCharacters(itemText, kExcerptCharacters));
}

}  // namespace

MetadataReader::MetadataReader(const QString& fifoPath) : fifo_(fifoPath) {}

MetadataReader::~MetadataReader() {
    stop();
    thread_.join();
}

bool MetadataReader::start() {
    if (thread_.isRunning() && !isStopped()) return true;
    // An earlier thread that was told to stop is joined before stopped_ is cleared; clearing it
    // first would let that thread keep reading next to the new one.
    thread_.join();
    {
        // Cleared here rather than when the thread begins, so a stop() right after start() is not lost.
        std::lock_guard guard(stopLock_);
        stopped_ = false;
    }
    return thread_.start(kThreadName, kStackBytes, [this] { run(); });
}

void MetadataReader::stop() {
    {
        std::lock_guard guard(stopLock_);
        // The flag is set under the lock before the notify, so a pause() that has just checked its
        // predicate cannot miss the wake.
        stopped_ = true;
    }
    stopWake_.notify_all();
    fifo_.close();
}

bool MetadataReader::waitUntilStopped(std::chrono::milliseconds limit) { return thread_.waitFor(limit); }

bool MetadataReader::isStopped() {
    std::lock_guard guard(stopLock_);
    return stopped_;
}

void MetadataReader::pause(std::chrono::milliseconds duration) {
    std::unique_lock guard(stopLock_);
    // The predicate returns at once when stop() came earlier, and it ignores spurious wakes.
    stopWake_.wait_for(guard, duration, [this] { return stopped_; });
}

void MetadataReader::run() {
    while (!isStopped()) {
        Log::info(LogText::metadataFifoWaiting + fifo_.path());
        // If the pipe does not open within 500 ms, the open is tried again after a 500 ms pause,
        // for as long as the reader is not stopped.
        if (!fifo_.open(kOpenLimit)) {
            pause(kRetryPause);
            continue;
        }
        Log::info(LogText::metadataFifoConnected);
        MetadataItemCutter cutter;
        // A stop() that came while the pipe was being opened is seen here, before any read.
        while (!isStopped()) {
            const auto chunk = fifo_.readChunk(kChunkBytes);
            // No chunk ends this connection: the pipe is closed, and after a short pause it is
            // opened again for the next writer.
            if (!chunk) break;
            // Given-up items are logged once a chunk at most: a flood of them must not flood the log.
            bool loggedOverlong = false;
            bool loggedCutOff = false;
            const auto take = [&](MetadataItemCutter::Outcome outcome, std::string_view text) {
                const QByteArrayView bytes(text.data(), qsizetype(text.size()));
                switch (outcome) {
                case MetadataItemCutter::Outcome::item: handle(bytes); break;
                case MetadataItemCutter::Outcome::cutOff:
                    // std::exchange returns the old flag, so only the first cut-off item of a
                    // chunk is logged; later ones in the same chunk are dropped without a line.
                    if (!std::exchange(loggedCutOff, true))
                        logUnreadable(QString::fromUtf8(bytes.first(std::min(bytes.size(), kExcerptBytes))));
                    break;
                case MetadataItemCutter::Outcome::overlong:
                    if (!std::exchange(loggedOverlong, true))
                        Log::warn(QStringLiteral("[?] 元数据条目超过 %1 字节，已丢弃")
                                      .arg(MetadataItemCutter::kMaxItemBytes));
                    break;
                }
            };
            cutter.feed(std::string_view(chunk->constData(), std::size_t(chunk->size())), take);
        }
        fifo_.close();
        if (!isStopped()) pause(kReconnectPause);
    }
}

void MetadataReader::handle(QByteArrayView itemBytes) {
    const auto item = MetadataPipeItem::fromBytes(itemBytes);
    if (!item) {
        logUnreadable(QString::fromUtf8(itemBytes.first(std::min(itemBytes.size(), kExcerptBytes))));
        return;
    }
    // Now-playing lists go only to onCopl, as raw payload, and get no log line.
    if (item->code == QLatin1String("copl")) {
        if (onCopl_) onCopl_(item->payload);
        return;
    }
    if (const auto line = item->logLine()) Log::info(*line);
    // Cover pictures are logged but never passed to onText, so their bytes are never read as text.
    if (item->code == QLatin1String("PICT")) return;
    if (onText_) onText_(item->code, item->text());
}

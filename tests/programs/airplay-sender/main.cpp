// An AirPlay 1 sender for tests: streams a WAV file (16-bit stereo, 44,100 Hz) as uncompressed PCM to
// a receiver and announces tracks, titles, progress, covers and volume changes at scripted moments of
// the audio. One run is one session: OPTIONS, ANNOUNCE, SETUP, RECORD, the audio at the real rate,
// then, once the receiver has played it out, FLUSH and TEARDOWN.
//
//   airplay-sender SCRIPT.json RECORD.json
//
// The script:
//   { "receiver": "127.0.0.1", "port": 5010, "wav": "/path/tones.wav",
//     "play_out": 2.5,                  seconds to wait after the last audio (the receiver's latency)
//     "events": [
//       { "at": 0.0, "kind": "track", "title": "T", "artist": "A", "album": "B",
//         "duration": 200.5, "elapsed": 12.5, "progress": true, "cover": "/path/c.png" },
//       { "at": 3.2, "kind": "title", "title": "a line" },    the last track's item with a new title
//                                                              (and "artist", when given, a new artist)
//       { "at": 3.5, "kind": "volume", "db": -20.0 },
//       { "at": 5.0, "kind": "flush" },                        a flush, then the audio goes on
//       { "at": 6.0, "kind": "seek", "to": 9.0 },              a flush, then the WAV from 9.0 s on;
//                                                              "to" may lie behind (a seek back)
//       { "at": 6.5, "kind": "seek", "to": 2.0, "listing": true },   the same, announced with the
//                                                              track's listing again before its progress
//       { "at": 7.0, "kind": "pause", "seconds": 2.0 },        a flush, 2 s without audio, then on
//       { "at": 8.0, "kind": "pause", "seconds": 2.0, "to": 12.0,
//         "track": { "title": "T2", "artist": "A", "album": "B", "duration": 90.0 } } ] }
//                                      a skip while paused: halfway through the pause the next track
//                                      (recorded as a "track" event) at the flush's RTP time, then
//                                      the WAV from "to" on
// "at" counts seconds of audio sent (the RTP clock, which pauses stop); the WAV plays to its end. A
// track without "duration" sends neither a duration nor progress; "progress": false sends the duration
// without progress. A title, seek or pause of a track with progress sends its progress again (a title
// keeps the track's start: the same track goes on; a seek moves it by the jump). Each FLUSH is answered
// before more audio goes out.
//
// The record (JSON) tells what was done: the RTP time of the first frame ("rtp0"), for each event its
// RTP time, the sent frame and WAV frame it fell on, when it was sent (seconds after the first audio
// packet), and the frames sent.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kPacketFrames = 352;
constexpr uint32_t kLatencyFrames = 77175;  // with the sync packet's extension 7: 88,200 frames in all

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "airplay-sender: %s\n", why.c_str());
    std::exit(1);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path.toStdString());
    return file.readAll();
}

// The samples of a 16-bit stereo 44,100 Hz WAV file, as stored (little-endian).
QByteArray wavSamples(const QString& path) {
    const QByteArray wav = readFile(path);
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        fail("not a WAV file: " + path.toStdString());
    const auto u32 = [&](qsizetype at) {
        uint32_t v = 0;
        std::memcpy(&v, wav.constData() + at, 4);
        return v;
    };
    const auto u16 = [&](qsizetype at) {
        uint16_t v = 0;
        std::memcpy(&v, wav.constData() + at, 2);
        return v;
    };
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(at + 4);
        if (id == "fmt " && (u16(at + 8) != 1 || u16(at + 10) != 2 || u32(at + 12) != kRate || u16(at + 22) != 16))
            fail("the WAV must be 16-bit stereo PCM at 44,100 Hz");
        if (id == "data")
            return wav.mid(at + 8, std::min(size, wav.size() - at - 8) / 4 * 4);
        at += 8 + size + (size & 1);
    }
    fail("no audio in " + path.toStdString());
}

uint64_t ntpNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t seconds = static_cast<uint64_t>(now.tv_sec) + 2208988800ull;
    const uint64_t fraction = (static_cast<uint64_t>(now.tv_nsec) << 32) / 1000000000ull;
    return (seconds << 32) | fraction;
}

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
}
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v & 0xffff));
}
void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v & 0xffffffff));
}
uint16_t get16(const unsigned char* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

int udpSocket(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("cannot open a UDP socket");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

sockaddr_in addressOf(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        fail("not an IPv4 address: " + host);
    return address;
}

// One RTSP connection; requests go out one at a time, each waiting for its answer.
class Rtsp {
public:
    struct Answer {
        int status = 0;
        std::string headers;
    };

    Rtsp(const std::string& host, uint16_t port) : host_(host) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = addressOf(host, port);
        for (int attempt = 0;; ++attempt) {
            if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                break;
            if (attempt > 600)  // a minute: a busy machine may be slow to listen, never wrong
                fail("cannot connect to the receiver");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        localAddress_ = text;
        std::mt19937_64 random(std::random_device{}());
        char id[17];
        std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(random()));
        dacpId_ = id;
        activeRemote_ = std::to_string(random() % 4000000000u);
        session_ = std::to_string(random() % 1000000000u);
    }
    ~Rtsp() { close(fd_); }

    const std::string& localAddress() const { return localAddress_; }
    const std::string& sessionNumber() const { return session_; }
    std::string url() const { return "rtsp://" + host_ + "/" + session_; }

    Answer request(const std::string& method, const std::string& target, std::vector<std::string> headers,
                   const std::string& contentType = {}, const std::string& body = {}) {
        std::string text = method + " " + target + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n";
        headers.insert(headers.end(), {"User-Agent: iTunes/11.0.4 (Windows; N)", "Client-Instance: " + dacpId_,
                                       "DACP-ID: " + dacpId_, "Active-Remote: " + activeRemote_});
        if (!sessionHeader_.empty())
            headers.push_back("Session: " + sessionHeader_);
        if (!contentType.empty())
            headers.push_back("Content-Type: " + contentType);
        if (!body.empty())
            headers.push_back("Content-Length: " + std::to_string(body.size()));
        for (const auto& header : headers)
            text += header + "\r\n";
        text += "\r\n" + body;
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                fail(method + ": the receiver closed the connection");
            done += static_cast<size_t>(n);
        }
        Answer answer = readAnswer();
        if (answer.status != 200)
            fail(method + " answered " + std::to_string(answer.status));
        if (const auto session = header(answer, "Session"); !session.empty())
            sessionHeader_ = session.substr(0, session.find(';'));
        return answer;
    }

    static std::string header(const Answer& answer, const std::string& name) {
        const std::string key = "\r\n" + name + ":";
        const size_t at = answer.headers.find(key);
        if (at == std::string::npos)
            return {};
        size_t from = at + key.size();
        while (from < answer.headers.size() && answer.headers[from] == ' ')
            ++from;
        return answer.headers.substr(from, answer.headers.find("\r\n", from) - from);
    }

private:
    Answer readAnswer() {
        while (buffer_.find("\r\n\r\n") == std::string::npos)
            receiveMore();
        const size_t end = buffer_.find("\r\n\r\n") + 4;
        Answer answer;
        answer.headers = buffer_.substr(0, end);
        std::sscanf(answer.headers.c_str(), "RTSP/1.0 %d", &answer.status);
        const std::string length = header(answer, "Content-Length");
        const size_t total = end + (length.empty() ? 0 : std::stoul(length));
        while (buffer_.size() < total)
            receiveMore();
        buffer_.erase(0, total);
        return answer;
    }
    void receiveMore() {
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            fail("the receiver closed the connection");
        buffer_.append(chunk, static_cast<size_t>(n));
    }

    std::string host_;
    int fd_ = -1;
    int cseq_ = 0;
    std::string buffer_;
    std::string localAddress_;
    std::string dacpId_;
    std::string activeRemote_;
    std::string session_;
    std::string sessionHeader_;
};

std::string dmapItem(const char* code, const std::string& payload) {
    std::string out(code, 4);
    put32(out, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

struct Track {
    std::string title, artist, album;
    std::optional<double> duration;
};

std::string trackListing(const Track& track) {
    std::string body = dmapItem("minm", track.title);
    if (!track.artist.empty())
        body += dmapItem("asar", track.artist);
    if (!track.album.empty())
        body += dmapItem("asal", track.album);
    if (track.duration) {
        std::string ms;
        put32(ms, static_cast<uint32_t>(std::lround(*track.duration * 1000)));
        body += dmapItem("astm", ms);
    }
    return dmapItem("mlit", body);
}

// The RTSP requests go out on a thread of their own, in order, so that a large cover never holds up
// the audio.
class RequestQueue {
public:
    struct Request {
        std::string method, contentType, body;
        std::vector<std::string> headers;
    };
    explicit RequestQueue(Rtsp& rtsp) : rtsp_(rtsp), thread_([this] { run(); }) {}
    ~RequestQueue() { finish(); }

    void push(Request request) {
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
        ++queued_;
        wake_.notify_all();
    }
    // Queues the request and waits until it was answered.
    void pushAndWait(Request request) {
        std::unique_lock guard(lock_);
        requests_.push_back(std::move(request));
        const uint64_t number = ++queued_;
        wake_.notify_all();
        wake_.wait(guard, [&] { return answered_ >= number; });
    }
    // Waits until every queued request was answered.
    void finish() {
        {
            std::lock_guard guard(lock_);
            done_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return done_ || !requests_.empty(); });
                if (requests_.empty())
                    return;
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            rtsp_.request(request.method, rtsp_.url(), request.headers, request.contentType, request.body);
            std::lock_guard guard(lock_);
            ++answered_;
            wake_.notify_all();
        }
    }

    Rtsp& rtsp_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> requests_;
    uint64_t queued_ = 0;
    uint64_t answered_ = 0;
    bool done_ = false;
    std::thread thread_;
};

std::string volumeBody(double db) {
    char text[64];
    std::snprintf(text, sizeof text, "volume: %.6f\r\n", db);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        fail("usage: airplay-sender SCRIPT.json RECORD.json");
    const QJsonObject script = QJsonDocument::fromJson(readFile(argv[1])).object();
    const std::string host = script.value("receiver").toString("127.0.0.1").toStdString();
    const auto port = static_cast<uint16_t>(script.value("port").toInt(5010));
    const QByteArray samples = wavSamples(script.value("wav").toString());
    const double playOut = script.value("play_out").toDouble(2.5);
    const QJsonArray events = script.value("events").toArray();
    const int64_t totalFrames = samples.size() / 4;

    std::mt19937 random(std::random_device{}());
    const uint32_t ssrc = random();
    const uint16_t seq0 = static_cast<uint16_t>(random());
    const uint32_t rtp0 = random();

    uint16_t controlPort = 0, timingPort = 0;
    const int controlFd = udpSocket(controlPort);
    const int timingFd = udpSocket(timingPort);
    const int audioFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    Rtsp rtsp(host, port);
    rtsp.request("OPTIONS", "*", {});
    const std::string sdp = "v=0\r\no=iTunes " + rtsp.sessionNumber() + " 0 IN IP4 " + rtsp.localAddress() +
                            "\r\ns=iTunes\r\nc=IN IP4 " + host + "\r\nt=0 0\r\nm=audio 0 RTP/AVP 96\r\n" +
                            "a=rtpmap:96 L16/44100/2\r\n";
    rtsp.request("ANNOUNCE", rtsp.url(), {}, "application/sdp", sdp);
    const auto setup = rtsp.request(
        "SETUP", rtsp.url(),
        {"Transport: RTP/AVP/UDP;unicast;interleaved=0-1;mode=record;control_port=" + std::to_string(controlPort) +
         ";timing_port=" + std::to_string(timingPort)});
    const std::string transport = Rtsp::header(setup, "Transport");
    const auto portIn = [&](const std::string& name) {
        const size_t at = transport.find(name + "=");
        if (at == std::string::npos)
            fail("SETUP answered no " + name);
        return static_cast<uint16_t>(std::stoi(transport.substr(at + name.size() + 1)));
    };
    const sockaddr_in audioTo = addressOf(host, portIn("server_port"));
    const sockaddr_in controlTo = addressOf(host, portIn("control_port"));
    rtsp.request("RECORD", rtsp.url(),
                 {"Range: npt=0-", "RTP-Info: seq=" + std::to_string(seq0) + ";rtptime=" + std::to_string(rtp0)});

    // Every packet sent, kept for resend requests.
    std::mutex packetsLock;
    std::vector<std::string> packets;
    std::atomic<bool> running{true};
    std::atomic<int> resent{0}, timingReplies{0};
    std::thread answering([&] {
        while (running) {
            pollfd fds[] = {{timingFd, POLLIN, 0}, {controlFd, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0)
                continue;
            unsigned char in[128];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = recvfrom(timingFd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n >= 32 && (in[1] & 0x7f) == 0x52) {
                    const uint64_t received = ntpNow();
                    std::string out("\x80\xd3\x00\x07\x00\x00\x00\x00", 8);
                    out.append(reinterpret_cast<const char*>(in) + 24, 8);
                    put64(out, received);
                    put64(out, ntpNow());
                    sendto(timingFd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                    ++timingReplies;
                }
            }
            length = sizeof from;
            if (fds[1].revents & POLLIN) {
                const ssize_t n = recvfrom(controlFd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n >= 8 && (in[1] & 0x7f) == 0x55) {
                    const uint16_t first = get16(in + 4), count = get16(in + 6);
                    std::lock_guard guard(packetsLock);
                    for (uint16_t i = 0; i < count; ++i) {
                        const auto index = static_cast<uint16_t>(first + i - seq0);
                        if (index >= packets.size())
                            continue;
                        std::string out("\x80\xd6", 2);
                        put16(out, static_cast<uint16_t>(first + i));
                        out += packets[index];
                        sendto(controlFd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                        ++resent;
                    }
                }
            }
        }
    });

    RequestQueue requests(rtsp);
    const auto rtpInfo = [](uint32_t rtp) { return "RTP-Info: rtptime=" + std::to_string(rtp); };
    requests.push({"SET_PARAMETER", "text/parameters", volumeBody(script.value("volume").toDouble(-15.0)), {}});

    // A sync names the frame going out now, at the time it goes. After a stall the receiver takes the
    // late audio as a sender's clock that stood still and plays it later rather than dropping it: a
    // sync at each frame's scheduled time instead loses what a stall of 2.5 s holds up.
    bool firstSync = true;
    const auto sync = [&](uint32_t rtp) {
        std::string out(firstSync ? "\x90\xd4\x00\x07" : "\x80\xd4\x00\x07", 4);
        put32(out, rtp - kLatencyFrames);
        put64(out, ntpNow());
        put32(out, rtp);
        sendto(controlFd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&controlTo), sizeof controlTo);
        firstSync = false;
    };

    QJsonArray record;
    Track track;
    std::optional<uint32_t> trackStart;  // the playing track's start in RTP time, when it has progress
    size_t nextEvent = 0;
    uint16_t seq = seq0;
    bool marker = true;
    int64_t sent = 0;     // frames sent: the RTP clock runs on them, pauses aside
    int64_t content = 0;  // the next frame of the WAV to send
    auto start = Clock::now();  // when frame 0 is due; moved on by each pause
    const auto secondsSinceStart = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const auto rtpAt = [&](int64_t f) { return static_cast<uint32_t>(rtp0 + static_cast<uint64_t>(f)); };
    const auto dueAt = [&](int64_t f) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(f) / kRate));
    };
    sync(rtp0);
    const auto sendProgress = [&](QJsonObject& done, uint32_t rtp) {
        if (!trackStart || !track.duration)
            return;
        const auto endRtp = static_cast<uint32_t>(*trackStart + static_cast<uint32_t>(std::llround(*track.duration * kRate)));
        const std::string progress = std::to_string(*trackStart) + "/" + std::to_string(rtp) + "/" + std::to_string(endRtp);
        done.insert("progress", QString::fromStdString(progress));
        requests.push({"SET_PARAMETER", "text/parameters", "progress: " + progress + "\r\n", {rtpInfo(rtp)}});
    };
    // A FLUSH is answered before any later audio goes out, as a real sender does before it resumes.
    const auto flush = [&](uint32_t rtp) {
        requests.pushAndWait({"FLUSH", {}, {}, {"RTP-Info: seq=" + std::to_string(seq) + ";rtptime=" + std::to_string(rtp)}});
        marker = true;
    };
    int64_t lastSync = 0;
    while (content < totalFrames) {
        // Each packet goes out when it is due; after a stall the late ones follow at once.
        std::this_thread::sleep_until(dueAt(sent));
        // Events due within this packet go first, with the RTP time of their own frame.
        while (nextEvent < static_cast<size_t>(events.size())) {
            const QJsonObject event = events[static_cast<qsizetype>(nextEvent)].toObject();
            const auto at = static_cast<int64_t>(std::llround(event.value("at").toDouble() * kRate));
            if (at >= sent + kPacketFrames)
                break;
            ++nextEvent;
            const QString kind = event.value("kind").toString();
            // A flush falls between two packets: the receiver drops whole packets before its RTP time.
            const bool flushes = kind == "flush" || kind == "seek" || kind == "pause";
            const int64_t offset = flushes ? 0 : std::max<int64_t>(0, at - sent);
            const uint32_t rtp = rtpAt(sent + offset);
            QJsonObject done = event;
            done.insert("rtptime", static_cast<qint64>(rtp));
            done.insert("sent_frame", static_cast<qint64>(sent + offset));
            done.insert("content_frame", static_cast<qint64>(content + offset));
            done.insert("sent_at", secondsSinceStart());
            if (kind == "track") {
                track.title = event.value("title").toString().toStdString();
                track.artist = event.value("artist").toString().toStdString();
                track.album = event.value("album").toString().toStdString();
                track.duration.reset();
                trackStart.reset();
                if (event.contains("duration"))
                    track.duration = event.value("duration").toDouble();
                requests.push({"SET_PARAMETER", "application/x-dmap-tagged", trackListing(track), {rtpInfo(rtp)}});
                if (track.duration && event.value("progress").toBool(true))
                    trackStart = static_cast<uint32_t>(
                        rtp - static_cast<uint32_t>(std::llround(event.value("elapsed").toDouble() * kRate)));
                sendProgress(done, rtp);
                if (event.contains("cover")) {
                    const QString path = event.value("cover").toString();
                    const QByteArray image = readFile(path);
                    requests.push({"SET_PARAMETER", path.endsWith(".png") ? "image/png" : "image/jpeg",
                                   image.toStdString(), {rtpInfo(rtp)}});
                }
            } else if (kind == "title") {
                track.title = event.value("title").toString().toStdString();
                if (event.contains("artist"))
                    track.artist = event.value("artist").toString().toStdString();
                requests.push({"SET_PARAMETER", "application/x-dmap-tagged", trackListing(track), {rtpInfo(rtp)}});
                sendProgress(done, rtp);
            } else if (kind == "volume") {
                requests.push({"SET_PARAMETER", "text/parameters", volumeBody(event.value("db").toDouble()), {}});
            } else if (kind == "flush") {
                flush(rtp);
            } else if (kind == "seek") {
                // The content jumps; the RTP clock runs on, so the track's start moves by the jump.
                flush(rtp);
                const auto to = static_cast<int64_t>(std::llround(event.value("to").toDouble() * kRate));
                if (trackStart)
                    *trackStart -= static_cast<uint32_t>(to - (content + offset));
                content = to - offset;
                done.insert("content_to", static_cast<qint64>(to));
                // Senders that list a track again after a seek list it as it is: same texts and length.
                if (event.value("listing").toBool(false))
                    requests.push({"SET_PARAMETER", "application/x-dmap-tagged", trackListing(track), {rtpInfo(rtp)}});
                sendProgress(done, rtp);
            } else if (kind == "pause") {
                // The receiver drops what it holds of the audio not yet played; the sender goes on from
                // where it stopped, with the RTP time it named, once the pause is over.
                flush(rtp);
                const auto pause = std::chrono::duration<double>(event.value("seconds").toDouble());
                if (event.contains("track")) {
                    // A skip while paused: the next track begins where the audio goes on.
                    std::this_thread::sleep_for(pause / 2);
                    const QJsonObject next = event.value("track").toObject();
                    track.title = next.value("title").toString().toStdString();
                    track.artist = next.value("artist").toString().toStdString();
                    track.album = next.value("album").toString().toStdString();
                    track.duration = next.value("duration").toDouble();
                    trackStart = rtp;
                    content = std::llround(event.value("to").toDouble() * kRate) - offset;
                    done.insert("content_to", static_cast<qint64>(content + offset));
                    requests.push({"SET_PARAMETER", "application/x-dmap-tagged", trackListing(track), {rtpInfo(rtp)}});
                    QJsonObject skipped = next;
                    skipped.insert("kind", "track");
                    skipped.insert("rtptime", static_cast<qint64>(rtp));
                    skipped.insert("sent_frame", static_cast<qint64>(sent));
                    skipped.insert("content_frame", static_cast<qint64>(content));
                    skipped.insert("sent_at", secondsSinceStart());
                    sendProgress(skipped, rtp);
                    record.append(done);
                    done = skipped;
                    std::this_thread::sleep_for(pause / 2);
                } else {
                    std::this_thread::sleep_for(pause);
                }
                // The audio goes on from now: a new timeline, which the sync after a flush tells.
                start = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(double(sent) / kRate));
                firstSync = true;
                sync(rtp);
                if (!event.contains("track"))
                    sendProgress(done, rtp);
            }
            record.append(done);
        }
        if (sent - lastSync >= kRate || sent == 0) {
            sync(rtpAt(sent));
            lastSync = sent;
        }
        std::string packet(marker ? "\x80\xe0" : "\x80\x60", 2);
        marker = false;
        put16(packet, seq);
        put32(packet, rtpAt(sent));
        put32(packet, ssrc);
        const int64_t frames = std::clamp<int64_t>(totalFrames - content, 0, kPacketFrames);
        for (int64_t i = 0; i < frames * 2; ++i) {
            const char* sample = samples.constData() + (content * 2 + i) * 2;
            packet += sample[1];
            packet += sample[0];
        }
        packet.append(static_cast<size_t>(kPacketFrames - frames) * 4, '\0');
        {
            std::lock_guard guard(packetsLock);
            packets.push_back(packet);
        }
        sendto(audioFd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&audioTo), sizeof audioTo);
        ++seq;
        sent += kPacketFrames;
        content += kPacketFrames;
    }
    const int64_t framesSent = sent;
    const auto rtpEnd = rtpAt(sent);

    // The receiver plays its latency behind: keep the session until it has played everything.
    const auto playedOut = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(playOut));
    while (Clock::now() < playedOut) {
        sync(rtpEnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(
            1000, std::chrono::duration_cast<std::chrono::milliseconds>(playedOut - Clock::now()).count() + 1)));
    }
    requests.push({"FLUSH", {}, {}, {"RTP-Info: seq=" + std::to_string(seq) + ";rtptime=" + std::to_string(rtpEnd)}});
    requests.finish();
    rtsp.request("TEARDOWN", rtsp.url(), {});
    running = false;
    answering.join();

    QJsonObject out;
    out.insert("rtp0", static_cast<qint64>(rtp0));
    out.insert("seq0", seq0);
    out.insert("frames_sent", static_cast<qint64>(framesSent));
    out.insert("wav_frames", static_cast<qint64>(totalFrames));
    out.insert("packets_resent", resent.load());
    out.insert("timing_replies", timingReplies.load());
    out.insert("events", record);
    QFile file(argv[2]);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(out).toJson()) < 0)
        fail(std::string("cannot write ") + argv[2]);
    return 0;
}

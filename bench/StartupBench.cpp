// Start-up of the application with a library of 5,000 tagged FLAC songs whose index an earlier run
// wrote: the time from exec to the first drawn frame of its main window, and its resident memory at rest
// a few seconds later. Goals: no worse than before the windows moved to the software renderer, 0.86 s
// and 205 MB (since then the medians were 0.45 s and 99 MB). Several runs; the median counts.
// The program started is the build's bin/tundra-music (the build tree has the installed shape, its
// helpers in libexec/tundra-music), on the X server of DISPLAY, with a home, a session bus and a library
// of its own.
// Run by hand: scripts/x11-session build/bin/bench_startup [runs] [songs] [more index entries]
// (bench_startup 5 5000 95000: an index of 100,000 entries, 95,000 of them small files taken unchanged).
#include "core/AppPaths.h"
#include "library/FlacTagger.h"
#include "library/LibraryIndexFile.h"
#include "library/MusicLibrary.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double goalSeconds = 0.86;
constexpr double goalMegabytes = 205.0;
constexpr int restSeconds = 5;

[[noreturn]] void fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "bench_startup: %s %s\n", what, detail.constData());
    std::exit(1);
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(qPrintable(program + " failed:"), process.readAllStandardError());
    return process.readAllStandardOutput();
}

// A cover of its own colour for each album: a real JPEG, as tagged files carry them.
QByteArray coverJpeg(int album) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((album * 37) % 360, 160, 200));
    for (int y = 0; y < 300; y += 20) image.setPixelColor(album % 300, y, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// One FLAC file of half a second of quiet noise, made by the flac tool; each song is a copy of it with
// tags of its own.
QByteArray templateFlac(const QString& scratch) {
    std::mt19937 random(5);
    QByteArray pcm(22050 * 4, Qt::Uninitialized);
    for (char& byte : pcm) byte = char(random() & 0x0F);
    run("flac", {"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2", "--bps=16",
                 "--sample-rate=44100", "-o", scratch + "/template.flac", "-"},
        pcm);
    QFile file(scratch + "/template.flac");
    if (!file.open(QIODevice::ReadOnly)) fail("no template file");
    return file.readAll();
}

// `songs` songs: one in five a recording (below "Recordings/"), the rest local songs in artist folders;
// 100 artists, albums of about twelve songs with a cover each; titles in several scripts.
void makeLibrary(const QString& root, const QByteArray& flac, int songs) {
    const QStringList words{"love", "night", "Straße", "Café", "夜の街", "river", "blue", "Ölfeld", "light", "雨"};
    std::mt19937 random(11);
    std::vector<QByteArray> covers;
    for (int i = 0; i < songs; ++i) {
        const int album = i / 12;
        if (album >= int(covers.size())) covers.push_back(coverJpeg(album));
        TrackInfo track;
        track.artist = QString("Artist %1").arg(album % 100);
        track.title = words[random() % words.size()] + " " + words[random() % words.size()] + QString(" %1").arg(i);
        track.album = QString("Album %1").arg(album);
        track.artwork = covers[album];
        const QString folder = i % 5 == 0 ? root + "/Recordings" : root + "/" + track.artist;
        QDir().mkpath(folder);
        const QString path = folder + "/" + track.displayName() + ".flac";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(flac) != flac.size()) fail("cannot write", path.toUtf8());
        file.close();
        FlacTagger::write(track, path);
    }
}

// The index as an earlier run leaves it: the library scanned once and its index saved.
void writeIndex(const QString& root) {
    MusicLibrary library(root);
    QEventLoop loop;
    library.start();
    library.rescan([&] { loop.quit(); });
    loop.exec();
    library.shutdown();
    std::printf("library: %lld songs, index %lld KiB\n", qlonglong(library.songs().size()),
                qlonglong(QFileInfo(AppPaths::libraryIndex()).size() / 1024));
}

// `extra` more entries in the index, as a library that grew over years leaves it: each a small file of
// its own that the scan takes unchanged (same size, no cover), spread over folders of a thousand.
void addIndexEntries(const QString& root, int extra) {
    LibraryIndex index = LibraryIndexFile::read(AppPaths::libraryIndex()).index.value_or(LibraryIndex{});
    index.songs.reserve(index.songs.size() + extra);
    for (int i = 0; i < extra; ++i) {
        Song song;
        song.id = QUuid::createUuid();
        song.relativePath = QString("Archive %1/Old song %2.mp3").arg(i / 1000).arg(i);
        song.title = QString("Old song %1").arg(i);
        song.artist = QString("Archive artist %1").arg(i % 700);
        song.album = QString("Archive album %1").arg(i / 11);
        song.duration = 180 + i % 120;
        song.categories = {QString("Archive %1").arg(i % 7)};
        song.dateAdded = -1e6 + i;
        song.fileSize = 4;
        index.songs.append(song);
        if (i % 1000 == 0) QDir().mkpath(root + QString("/Archive %1").arg(i / 1000));
        QFile file(root + "/" + song.relativePath);
        if (!file.open(QIODevice::WriteOnly) || file.write("mp3!") != 4) fail("cannot write", song.relativePath.toUtf8());
    }
    if (const auto failure = LibraryIndexFile::write(index, AppPaths::libraryIndex())) fail("cannot write the index", failure->toUtf8());
    std::printf("index: %lld entries, %lld KiB\n", qlonglong(index.songs.size()),
                qlonglong(QFileInfo(AppPaths::libraryIndex()).size() / 1024));
}

// The X server, read from outside the program: its top-level windows by process id, and their pixels.
class Screen {
public:
    Screen() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) fail("no X server (run under scripts/x11-session)");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        clientList_ = atom("_NET_CLIENT_LIST");
        pid_ = atom("_NET_WM_PID");
    }
    ~Screen() { xcb_disconnect(connection_); }

    struct Window {
        xcb_window_t id = 0;
        int width = 0, height = 0;
    };

    // The program's main window once it is viewable: its largest managed window (Qt keeps small
    // windows of its own).
    std::optional<Window> viewableWindowOf(pid_t pid) {
        std::optional<Window> found;
        for (xcb_window_t id : cardinals(root_, clientList_)) {
            const std::vector<uint32_t> owner = cardinals(id, pid_);
            if (owner.empty() || pid_t(owner.front()) != pid) continue;
            auto* attributes = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr);
            if (viewable && geometry && geometry->width >= 900 && geometry->height >= 600
                && (!found || geometry->width * geometry->height > found->width * found->height))
                found = Window{id, geometry->width, geometry->height};
            free(geometry);
        }
        return found;
    }

    // Whether the window shows drawn content: its pixels hold many colours (text, icons, the sidebar),
    // not the one colour of a window that was mapped but not yet painted.
    bool drawn(const Window& window) {
        auto* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0, window.width, window.height, ~0u),
            nullptr);
        if (!image) return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < drawnColours; i += 7) colours.insert(pixels[i] & 0xFFFFFF);
        free(image);
        return colours.size() >= drawnColours;
    }

private:
    static constexpr size_t drawnColours = 16;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }

    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = 0, pid_ = 0;
};

long statusKiB(pid_t pid, const char* field) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// The resident part of the GL driver's own libraries (the DRI driver and the LLVM it may compile
// shaders with): without a GPU, as under Xvfb, that is Mesa's software renderer, a large share of the
// total that a desktop with a hardware driver does not carry in the same form.
long glDriverKiB(pid_t pid) {
    QFile maps(QString("/proc/%1/smaps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return 0;
    long total = 0;
    bool driver = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            if (driver) total += line.mid(4).trimmed().split(' ').first().toLong();
        } else if (!line.isEmpty() && !std::isupper(static_cast<unsigned char>(line[0]))) {
            driver = line.contains("/dri/") || line.contains("libLLVM");
        }
    }
    return total;
}

struct Figures {
    double mappedSeconds = 0, drawnSeconds = 0;
    double restMegabytes = 0, peakMegabytes = 0, driverMegabytes = 0;
};

bool ended(pid_t pid, int waitSeconds) {
    const QDeadlineTimer deadline(waitSeconds * 1000);
    while (!deadline.hasExpired()) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        QThread::msleep(20);
    }
    return false;
}

// One start of the program: exec, its window viewable, its first drawn frame, then its memory
// after `restSeconds`; ended with SIGTERM as a desktop session would.
Figures startOnce(const QByteArray& program, Screen& screen) {
    char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = 0;
    const double start = now();
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, arguments, environ) != 0) fail("cannot start", program);

    Figures figures;
    std::optional<Screen::Window> window;
    const double limit = start + 60;
    while (now() < limit) {
        if (!window) {
            window = screen.viewableWindowOf(pid);
            if (window) figures.mappedSeconds = now() - start;
        }
        if (window && screen.drawn(*window)) {
            figures.drawnSeconds = now() - start;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) fail("the program ended before its window was drawn");
        QThread::usleep(2000);
    }
    if (figures.drawnSeconds == 0) fail("no drawn window within a minute");

    QThread::sleep(restSeconds);
    figures.restMegabytes = statusKiB(pid, "VmRSS:") / 1024.0;
    figures.peakMegabytes = statusKiB(pid, "VmHWM:") / 1024.0;
    figures.driverMegabytes = glDriverKiB(pid) / 1024.0;
    kill(pid, SIGTERM);
    if (!ended(pid, 30)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail("the program did not end on SIGTERM");
    }
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int songs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    const int extraEntries = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) fail("no DISPLAY (run under scripts/x11-session)");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // A session bus of its own, as a desktop has one.
        std::vector<char*> command{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        execvp(command[0], command.data());
        fail("cannot run dbus-run-session");
    }

    QTemporaryDir scratch;
    const QString home = scratch.path() + "/home";
    QDir().mkpath(home + "/.config");
    for (const auto& [name, value] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                      {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"},
                                      {"XDG_STATE_HOME", "/.local/state"}})
        qputenv(name, QFile::encodeName(home + value));
    QFile userDirs(home + "/.config/user-dirs.dirs");
    userDirs.open(QIODevice::WriteOnly);
    userDirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    userDirs.close();
    qputenv("LANGUAGE", "en");
    QCoreApplication app(argc, argv);

    const QByteArray program = TUNDRA_PROGRAM;
    std::printf("program: %s\n", program.constData());

    double timer = now();
    makeLibrary(AppPaths::libraryRoot(), templateFlac(scratch.path()), songs);
    std::printf("made %d tagged FLAC files in %.1f s\n", songs, now() - timer);
    writeIndex(AppPaths::libraryRoot());
    if (extraEntries > 0) addIndexEntries(AppPaths::libraryRoot(), extraEntries);
    std::fflush(stdout);

    Screen screen;
    startOnce(program, screen);  // the first start warms the disk cache; not counted
    std::vector<double> mapped, drawn, rest, peak, driver;
    for (int i = 0; i < runs; ++i) {
        const Figures f = startOnce(program, screen);
        std::printf("run %d: window viewable %6.3f s   first frame %6.3f s   memory at rest %6.1f MB (peak %6.1f MB, "
                    "GL driver libraries %5.1f MB)\n",
                    i + 1, f.mappedSeconds, f.drawnSeconds, f.restMegabytes, f.peakMegabytes, f.driverMegabytes);
        std::fflush(stdout);
        mapped.push_back(f.mappedSeconds);
        drawn.push_back(f.drawnSeconds);
        rest.push_back(f.restMegabytes);
        peak.push_back(f.peakMegabytes);
        driver.push_back(f.driverMegabytes);
    }
    const double firstFrame = median(drawn), memory = median(rest);
    std::printf("median of %d runs with %d songs: window viewable %.3f s, first frame %.3f s (goal < %.2f s: %s), "
                "memory at rest %.1f MB (goal < %.0f MB: %s; GL driver libraries %.1f MB of it), peak %.1f MB\n",
                runs, songs, median(mapped), firstFrame, goalSeconds, firstFrame < goalSeconds ? "met" : "MISSED",
                memory, goalMegabytes, memory < goalMegabytes ? "met" : "MISSED", median(driver), median(peak));
    return 0;
}

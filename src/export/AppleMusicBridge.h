#pragma once

#include "core/AppError.h"

#include <QString>

#include <optional>

class Cancellation;

// Hands one audio file to the user's music collection by running the collection program (our
// libexec/tundra-music/music-app-bridge, or a command the preferences name in its place) with the
// file's path and the lyrics file's path or "" as its two arguments, never through a shell. The
// program's exit status and its two output streams decide the outcome.
namespace AppleMusicBridge {

// What the program reported on success.
struct Result {
    QString location;            // the path the program printed, trimmed; empty when it printed nothing
    bool copiedToLibrary;        // location is not empty and differs (exactly) from the path passed in
    bool lyricsLeftOut = false;  // lyrics were passed, and the program said its copy could not take them
};

class BridgeError : public AppError {
public:
    enum class Kind {
        scriptFailed,     // the program could not start, or failed; carries its message
        notAuthorized,    // the collection folder may not be written
        musicAppMissing,  // no collection program, or it is not executable
        cancelled,        // the run was cancelled while the program ran; it was stopped
    };

    // How a program that failed ended: its exit status, or the signal that ended it.
    struct Ending {
        bool bySignal = false;
        int number = 0;
    };

    static BridgeError scriptFailed(QString message) { return BridgeError(Kind::scriptFailed, std::move(message)); }
    // A program that ran and failed: its message, and how it ended, which the description tells where
    // the program said nothing or a signal ended it.
    static BridgeError programFailed(QString message, Ending ending) {
        BridgeError error(Kind::scriptFailed, std::move(message));
        error.ending_ = ending;
        return error;
    }
    static BridgeError notAuthorized() { return BridgeError(Kind::notAuthorized, {}); }
    static BridgeError musicAppMissing() { return BridgeError(Kind::musicAppMissing, {}); }
    static BridgeError cancelled() { return BridgeError(Kind::cancelled, {}); }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    const std::optional<Ending>& ending() const { return ending_; }
    // Looked up when read; scriptFailed gives its message, and how the program ended where it said
    // nothing or a signal ended it.
    QString description() const override;

private:
    BridgeError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
    std::optional<Ending> ending_;
};

// The program's exit status that means "the collection folder may not be written".
inline constexpr int notPermittedStatus = 77;

// The preference keys and the program's environment variable for the collection folder.
inline constexpr char programSettingKey[] = "musicExport.bridgeCommand";
inline constexpr char collectionSettingKey[] = "musicExport.collectionFolder";
inline constexpr char collectionVariable[] = "TUNDRA_MUSIC_COLLECTION_DIR";
// The name the copy is to take in the collection, when it differs from the file's own.
inline constexpr char copyNameVariable[] = "TUNDRA_MUSIC_COPY_NAME";
// What the program writes on standard error when it copied the file but could not embed the lyrics.
inline constexpr char lyricsLeftOutMarker[] = "lyrics left out";
// A program's message longer than this many characters is cut for the log and the failure reason.
inline constexpr qsizetype maxMessageLength = 400;
inline constexpr char defaultProgramName[] = "music-app-bridge";

// Which program runs and which folder it fills.
struct Setup {
    QString program;        // absolute path, or a name looked up in PATH; empty: ours from libexec
    QString collectionDir;  // handed to the program in TUNDRA_MUSIC_COLLECTION_DIR
    // How long a program that was asked to stop (SIGTERM) on cancel has before SIGKILL.
    int terminateGraceMs = 2000;

    // From the preferences; the collection folder defaults to "Tundra Music Export" in the music folder.
    static Setup fromPreferences();
};

// Blocks until the program has ended; runs only on the export queue. Throws BridgeError only.
// A cancel while the program runs sends it SIGTERM, then SIGKILL after the grace time; unless the
// program still ended with status 0, that is BridgeError::cancelled. `copyName` is passed in
// TUNDRA_MUSIC_COPY_NAME (empty: the file's own name).
Result add(const QString& posixPath, const std::optional<QString>& lyricsFile, const Setup& setup,
           const Cancellation& cancellation, const QString& copyName = {});

// `text` cut to maxMessageLength characters, with "…" where it was cut.
QString shortMessage(const QString& text);

}  // namespace AppleMusicBridge

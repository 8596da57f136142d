#pragma once

#include "core/LocalizedText.h"
#include "core/Lyrics.h"
#include "core/RemoteCommand.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <optional>

// The one observable record between the receiver and the screens. Every setter runs on the main thread;
// a setter of a published field (one with a change signal) notifies on every assignment, also when the value
// is unchanged, while isEditingVolume and pendingSourceVolume are never published. The audio thread reads the monitor
// switch and volume only through monitorSnapshot().
class AppState : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, starting, running, stopping };
    enum class MainTab { library, record };

    // The monitor switch and volume as the audio thread may read them, from any thread.
    struct MonitorSnapshot {
        bool playing;
        float volume;
    };

    explicit AppState(QObject* parent = nullptr);

    static QString label(Phase phase);  // looked up on every call

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ == Phase::running || phase_ == Phase::starting; }
    // The status message and the last error in the language of this moment.
    QString message() const { return message_.text(); }
    std::optional<QString> lastError() const;
    MainTab selectedTab() const { return selectedTab_; }
    QString outputDir() const { return outputDir_; }  // fixed at creation, so safe to read on any thread
    bool monitorPlayback() const { return monitorPlayback_; }
    QString currentTrackName() const { return currentTrackName_; }
    double currentTrackElapsed() const { return currentTrackElapsed_; }
    double currentTrackDuration() const { return currentTrackDuration_; }
    double recordedSeconds() const { return recordedSeconds_; }
    int savedCount() const { return savedCount_; }
    double monitorVolume() const { return monitorVolume_; }
    bool isEditingVolume() const { return isEditingVolume_; }
    std::optional<double> pendingSourceVolume() const { return pendingSourceVolume_; }
    QString currentTrackArtist() const { return currentTrackArtist_; }
    QString currentTrackTitle() const { return currentTrackTitle_; }
    QString currentTrackAlbum() const { return currentTrackAlbum_; }
    const std::optional<QByteArray>& currentTrackArtwork() const { return currentTrackArtwork_; }
    const std::optional<Lyrics>& currentTrackLyrics() const { return currentTrackLyrics_; }
    bool remoteControlReady() const { return remoteControlReady_; }

    void setPhase(Phase phase);
    // A text from outside the tables (shown as given, kept across language switches).
    void setMessage(const QString& message);
    // A text from the tables, formed again in the new language on every language switch.
    void setMessageKey(const QString& key, const QVariantList& arguments = {});
    QString messageKey() const { return message_.key(); }  // empty while the message is plain text
    // A text from outside the tables (shown as given), or none.
    void setLastError(const std::optional<QString>& error);
    // A text from the tables, formed again in the language of each moment it is read.
    void setLastError(const LocalizedText& error);
    void setSelectedTab(MainTab tab);
    void setMonitorPlayback(bool on);
    void setCurrentTrackName(const QString& name);
    void setCurrentTrackElapsed(double seconds);
    void setCurrentTrackDuration(double seconds);
    void setRecordedSeconds(double seconds);
    void setSavedCount(int count);
    void setMonitorVolume(double volume);  // the sender's volume; users go through setMonitorVolumeFromUser
    void setEditingVolume(bool editing);
    void setPendingSourceVolume(std::optional<double> volume);
    void setCurrentTrackArtist(const QString& artist);
    void setCurrentTrackTitle(const QString& title);
    void setCurrentTrackAlbum(const QString& album);
    void setCurrentTrackArtwork(const std::optional<QByteArray>& artwork);
    void setCurrentTrackLyrics(const std::optional<Lyrics>& lyrics);
    void setRemoteControlReady(bool ready);

    // Computed from the fields above.
    double trackProgress() const;
    QString trackProgressText() const;
    QString recordedTimeText() const;

    // The volume-edit protocol: a sender's volume that arrives while the user drags a slider is held in
    // pendingSourceVolume and applied on release, so the two never fight over the slider.
    void beginVolumeEdit();
    void setMonitorVolumeFromUser(double volume);
    void endVolumeEdit();
    // A volume the sender reported (already 0 to 1): held in pendingSourceVolume while the user drags,
    // else applied when it differs by more than volumeThreshold. Never sent back to the sender.
    void applySourceVolume(double volume);

    // Installed once by the receiver controller; empty until then, so nothing is sent.
    using RemoteCommandSender = std::function<void(RemoteCommand)>;
    using VolumeSender = std::function<void(double)>;
    const RemoteCommandSender& sendRemoteCommand() const { return sendRemoteCommand_; }
    const VolumeSender& sendVolumeToSource() const { return sendVolumeToSource_; }
    void setSendRemoteCommand(RemoteCommandSender sender) { sendRemoteCommand_ = std::move(sender); }
    void setSendVolumeToSource(VolumeSender sender) { sendVolumeToSource_ = std::move(sender); }

    MonitorSnapshot monitorSnapshot() const noexcept {
        return {monitorPlaybackCopy_.load(std::memory_order_relaxed),
                monitorVolumeCopy_.load(std::memory_order_relaxed)};
    }

    // Values at or below 0 become 0, values above 1 become 1; not-a-number passes through.
    static double clampVolume(double volume) { return volume <= 0 ? 0.0 : volume > 1 ? 1.0 : volume; }
    // A volume change of this much or less is no change.
    static constexpr double volumeThreshold = 0.0005;

Q_SIGNALS:
    void phaseChanged();
    void messageChanged();
    void lastErrorChanged();
    void selectedTabChanged();
    void monitorPlaybackChanged();
    void currentTrackNameChanged();
    void currentTrackElapsedChanged();
    void currentTrackDurationChanged();
    void recordedSecondsChanged();
    void savedCountChanged();
    void monitorVolumeChanged();
    void currentTrackArtistChanged();
    void currentTrackTitleChanged();
    void currentTrackAlbumChanged();
    void currentTrackArtworkChanged();
    void currentTrackLyricsChanged();
    void remoteControlReadyChanged();
    void trackProgressChanged();

private:
    void relocalize();

    Phase phase_ = Phase::idle;
    LocalizedText message_;
    std::optional<LocalizedText> lastError_;
    MainTab selectedTab_ = MainTab::library;
    const QString outputDir_;
    bool monitorPlayback_ = true;
    QString currentTrackName_;
    double currentTrackElapsed_ = 0;
    double currentTrackDuration_ = 0;
    double recordedSeconds_ = 0;
    int savedCount_ = 0;
    double monitorVolume_ = 1.0;
    bool isEditingVolume_ = false;
    std::optional<double> pendingSourceVolume_;
    QString currentTrackArtist_;
    QString currentTrackTitle_;
    QString currentTrackAlbum_;
    std::optional<QByteArray> currentTrackArtwork_;
    std::optional<Lyrics> currentTrackLyrics_;
    bool remoteControlReady_ = false;
    RemoteCommandSender sendRemoteCommand_;
    VolumeSender sendVolumeToSource_;

    std::atomic<bool> monitorPlaybackCopy_{true};
    std::atomic<float> monitorVolumeCopy_{1.0f};
};

#pragma once

#include "playback/lyrics/LyricsFlowModel.h"
#include "screens/record/LiveTrackPlayback.h"
#include "screens/shared/ScreenTexts.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppState;

// The record screen: the receiver's phase and status, the track being recorded with its progress and
// lyrics, the sender's remote control, live monitoring and the recordings folder, and the start/stop
// button. Everything it shows comes from AppState; it acts through AppState and its two actions.
class RecordScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // The receiver's phase, its error and status message, and the start/stop button.
    Q_PROPERTY(bool dotGreen READ dotGreen NOTIFY statusChanged)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY statusChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    Q_PROPERTY(QString toggleTitle READ toggleTitle NOTIFY statusChanged)
    Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY statusChanged)
    // The track being recorded.
    Q_PROPERTY(QString trackRowText READ trackRowText NOTIFY trackChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY trackChanged)
    Q_PROPERTY(QString artistText READ artistText NOTIFY trackChanged)
    Q_PROPERTY(QString albumText READ albumText NOTIFY trackChanged)
    // Where the recording stands: every receiver tick.
    Q_PROPERTY(QString progressText READ progressText NOTIFY positionChanged)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(QString recordedTimeText READ recordedTimeText NOTIFY positionChanged)
    Q_PROPERTY(QString savedText READ savedText NOTIFY positionChanged)
    // The remote control and live monitoring.
    Q_PROPERTY(bool remoteEnabled READ remoteEnabled NOTIFY controlsChanged)
    Q_PROPERTY(QString remoteStatusText READ remoteStatusText NOTIFY controlsChanged)
    Q_PROPERTY(bool monitorPlayback READ monitorPlayback WRITE setMonitorPlayback NOTIFY controlsChanged)
    Q_PROPERTY(bool volumeEnabled READ monitorPlayback NOTIFY controlsChanged)
    Q_PROPERTY(double monitorVolume READ monitorVolume NOTIFY controlsChanged)
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(QString artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(LyricsFlowModel* lyrics READ lyrics CONSTANT)

public:
    RecordScreen(AppState& state, std::function<void()> onToggle, std::function<void()> onOpenOutput,
                 QObject* parent = nullptr);

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }

    bool dotGreen() const;  // only while running
    QString phaseText() const;
    bool hasError() const;
    QString errorText() const;
    QString trackRowText() const;  // the name, or the no-track text; never the title
    QString progressText() const;
    double progress() const;
    QString recordedTimeText() const;
    QString savedText() const;
    bool remoteEnabled() const;
    QString remoteStatusText() const;
    bool monitorPlayback() const;
    void setMonitorPlayback(bool on);
    double monitorVolume() const;
    QString outputDir() const;
    QString message() const;
    QString toggleTitle() const;  // stop while running or starting
    bool toggleEnabled() const;   // not while starting or stopping
    QString titleText() const;    // the title, else the name, else the no-track text
    QString artistText() const;   // the artist, else the placeholder
    QString albumText() const;    // empty: no album line
    // The cover as an image address the view can load ("image://artwork/..."); empty when there is none.
    QString artwork() const { return artwork_; }
    LyricsFlowModel* lyrics() { return &lyrics_; }

    // The start/stop button (or Return); nothing while starting or stopping.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void openOutput();
    // 0 previous, 1 play/pause, 2 next; nothing until the remote control is ready and installed.
    Q_INVOKABLE void sendRemote(int command);
    // The volume slider: a drag begins, moves to a position, ends. Only these write the volume, so a
    // sender's volume shown by the slider is never sent back.
    Q_INVOKABLE void beginVolumeDrag();
    Q_INVOKABLE void moveVolume(double volume);
    Q_INVOKABLE void endVolumeDrag();

Q_SIGNALS:
    void statusChanged();
    void trackChanged();
    void positionChanged();
    void controlsChanged();
    void artworkChanged();

private:
    void updateArtwork();

    AppState& state_;
    std::function<void()> onToggle_;
    std::function<void()> onOpenOutput_;
    LiveTrackPlayback liveTrack_;
    LyricsFlowModel lyrics_;
    QString artwork_;
    QVariantMap texts_;
};

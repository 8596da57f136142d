#pragma once

#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Which renderer draws the windows. Qt Quick's OpenGL renderer draws the whole window on every frame,
// which a graphics card does for nothing but Mesa's software rasteriser (a machine without a GPU driver)
// does on the processor: a window of lyrics sweeping at 30 frames a second then costs half a core. Qt
// Quick's own software renderer repaints only what changed, so there it takes its place.
namespace ui {

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasteriser that runs on the processor.
bool drawsOnTheProcessor(const QByteArray& openGlRenderer);

// Whether the windows should use Qt Quick's software renderer: no renderer chosen by the user
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND), and OpenGL either missing (an empty name) or on the processor.
bool wantsSoftwareRenderer(const QByteArray& chosenBackend, const QByteArray& chosenRhiBackend,
                           const QByteArray& openGlRenderer);

// The longest answer a renderer probe may give; anything longer is no answer.
inline constexpr int maxProbeAnswerBytes = 1024;

// What a probe that ended as `exit` after writing `output` answered: the renderer's name (status 0,
// one line of text), the empty name (status 1: no OpenGL), or none for anything else.
std::optional<QByteArray> probeAnswer(const platform::ProcessExit& exit, const QByteArray& output);

// The choice, made from what the renderer-probe helper says in a child process: the OpenGL driver it
// loads stays out of this process. Made after the application object; the question is asked at once
// and answered by settle(), which has to run before the first window is made. A probe that is
// missing, does not answer within 2 seconds, crashes or answers nonsense gets the software renderer:
// the one that costs least where OpenGL may be drawn on the processor. The probe dies with the thread
// that made this object.
class RendererChoice {
public:
    static constexpr std::chrono::milliseconds defaultPatience{2000};

    RendererChoice();  // the renderer-probe of the helper folders
    // This program as the probe (none: there is none), waited for `patience`.
    explicit RendererChoice(const std::optional<QString>& probe, std::chrono::milliseconds patience = defaultPatience);
    ~RendererChoice();
    RendererChoice(const RendererChoice&) = delete;
    RendererChoice& operator=(const RendererChoice&) = delete;

    // Waits for the answer (at most the patience after the question), ends the probe and chooses.
    void settle();
    // After settle(): whether the windows use Qt Quick's software renderer.
    bool software() const { return software_; }
    // Logs the choice and why it was made; called once the log file is open.
    void report() const;

private:
    void ask(const QString& program);
    QByteArray readAnswer(std::chrono::steady_clock::time_point deadline, bool& tooLong);
    void choose(const std::optional<QByteArray>& renderer);
    void noAnswer(const QString& why);

    bool userChose_ = false;
    bool settled_ = false;
    bool software_ = false;
    std::shared_ptr<platform::ChildProcess> probe_;
    platform::FileDescriptor answer_;  // the read end of the probe's standard output
    std::chrono::milliseconds patience_ = defaultPatience;
    std::chrono::steady_clock::time_point asked_;
    QString notFound_;  // why the probe could not be asked
    bool reportIsWarning_ = false;
    QString report_;
};

}  // namespace ui

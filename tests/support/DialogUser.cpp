#include "support/DialogUser.h"

#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QStringList>

namespace {

QString xdotool(const QStringList& arguments) { return xserver::output(QStringLiteral("xdotool"), arguments).trimmed(); }

QString activeWindow() { return xdotool({QStringLiteral("getactivewindow")}); }

// Whether the window is on the screen (a window that has gone is not; the active window may still name it
// when nothing else takes the focus).
bool viewable(const QString& window) {
    return xserver::output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable"));
}

}  // namespace

DialogUser::DialogUser(QList<Answer> answers)
    : thread_(QThread::create([this, answers = std::move(answers)] { answer(answers); })) {
    thread_->start();
}

DialogUser::~DialogUser() { thread_->wait(); }

bool DialogUser::answeredAll() {
    waitUntil([&] { return thread_->isFinished(); }, std::chrono::minutes(3));
    return thread_->isFinished() && answered_;
}

void DialogUser::answer(const QList<Answer>& answers) {
    QString previous;
    for (const Answer& answer : answers) {
        QString dialog;
        // Keys typed before the window manager has handed the new window the keyboard go elsewhere.
        const bool ready = waitUntil([&] {
            dialog = activeWindow();
            return !dialog.isEmpty() && dialog != previous
                   && xdotool({QStringLiteral("getwindowname"), dialog}) == answer.title
                   && xdotool({QStringLiteral("getwindowfocus")}) == dialog;
        });
        if (!ready) return;
        came_ = true;
        if (!answer.text.isEmpty())
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("--delay"),
                     QStringLiteral("20"), answer.text});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        if (!waitUntil([&] { return !viewable(dialog); })) {
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            return;
        }
        previous = dialog;
    }
    answered_ = true;
}

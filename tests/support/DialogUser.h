#pragma once

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

// A user at modal dialogs about to open, on a thread of its own (the test's thread waits in their modal
// loops, as the application's does). For each answer in turn: waits until a window with its title is
// active, other than the one answered before, and has the keyboard; types the text (if any) over what its
// field holds and presses Return; waits until it goes. A dialog that does not go is closed with Escape,
// so a failing test ends instead of waiting in it.
class DialogUser {
public:
    struct Answer {
        QString title;
        QString text;
    };
    explicit DialogUser(QList<Answer> answers);
    ~DialogUser();

    // Whether the first dialog has come (it may not have gone yet).
    bool came() const { return came_; }
    // Waits until the user is done; whether every dialog came and went with its answer.
    bool answeredAll();

private:
    void answer(const QList<Answer>& answers);

    std::atomic<bool> came_ = false;
    std::atomic<bool> answered_ = false;
    std::unique_ptr<QThread> thread_;
};

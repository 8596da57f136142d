/*
 * Uses a self-pipe. The handler only writes the signal number as one byte to a non-blocking pipe.
 * A socket notifier on the read end wakes the main thread's event loop, where drain reads every
 * pending byte and emits received. writeEnd links the handler to the pipe, doubles as the
 * one-instance check, and is reset before the pipe is closed.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int writeEnd = -1;

void onSignal(int number) {
    const int saved = errno;
    // SIGTERM, SIGINT and SIGHUP all fit in one byte.
    const unsigned char byte = static_cast<unsigned char>(number);
    // write may be called from a handler. errno is restored because the handler can interrupt code
    // that is about to read it.
    [[maybe_unused]] const auto ignored = ::write(writeEnd, &byte, 1);  // a full pipe loses nothing that matters
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (writeEnd != -1) throw std::logic_error("QuitSignals exists already");
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Defaults come back before writeEnd is cleared and the pipe closed, so a later signal takes
    // the default action and never writes to a closed descriptor.
    for (int number : kSignals) std::signal(number, SIG_DFL);
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void QuitSignals::drain() {
    // The read end is non-blocking, so the loop ends when the pipe is empty instead of blocking.
    // Several signals caught before one wake-up each emit once.
    unsigned char byte;
    while (::read(pipe_[0], &byte, 1) == 1) Q_EMIT received(byte);
}

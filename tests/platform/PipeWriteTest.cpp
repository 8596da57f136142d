#include "platform/PipeWrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child process with SIGPIPE at its default action (ending the process) and returns
// the raw wait status.
template <typename Body>
int statusOfChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A pipe whose read end is already closed: any write to it fails with EPIPE.
int writeEndWithoutReader() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    close(ends[0]);
    return ends[1];
}

}  // namespace

TEST(PipeWrite, AWriteWithoutAReaderIsEpipeNotASignal) {
    const int plainWrite = statusOfChild([] {
        const int fd = writeEndWithoutReader();
        (void)!::write(fd, "x\n", 2);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(plainWrite) && WTERMSIG(plainWrite) == SIGPIPE) << "the setup must be one that kills";

    const int guarded = statusOfChild([] {
        const int fd = writeEndWithoutReader();
        const bool epipe = platform::writeWithoutSigpipe(fd, "x\n", 2) == -1 && errno == EPIPE;
        return epipe ? 0 : 2;  // and the signal, had it been left pending, would strike on unblocking
    });
    ASSERT_TRUE(WIFEXITED(guarded)) << "ended by signal " << WTERMSIG(guarded);
    EXPECT_EQ(WEXITSTATUS(guarded), 0);
}

TEST(PipeWrite, AWorkingPipeGetsTheBytes) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(platform::writeWithoutSigpipe(ends[1], "abc", 3), 3);
    char buffer[4] = {};
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    close(ends[0]);
    close(ends[1]);
}

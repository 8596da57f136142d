#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bridge {

// Debian's shairport-sync (or the program named by TUNDRA_REAL_SHAIRPORT_SYNC) as a child process.
// Its standard error (the receiver log) is ours or the descriptor given; it gets a terminate signal when
// this process dies.
class RealReceiver {
public:
    struct Exit {
        bool signaled = false;  // ended by signal `value`, else exited with status `value`
        int value = 0;
    };

    static constexpr const char* kProgramVariable = "TUNDRA_REAL_SHAIRPORT_SYNC";
    static constexpr const char* kDefaultProgram = "/usr/bin/shairport-sync";
    static std::string programPath();

    // Starts the program; throws std::system_error when no process can be made. A program that cannot
    // be executed ends at once with status 127.
    RealReceiver(const std::string& program, const std::vector<std::string>& arguments, int logFd = -1);
    ~RealReceiver();
    RealReceiver(const RealReceiver&) = delete;
    RealReceiver& operator=(const RealReceiver&) = delete;

    pid_t pid() const { return pid_; }
    int exitDescriptor() const { return pidfd_; }  // readable once the process has ended
    void signal(int number);
    // Collects the ended process's status; call once the exit descriptor is readable.
    Exit reap();

    // Runs `program -V` and returns its first line, or none when it gives none.
    static std::optional<std::string> versionOf(const std::string& program);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
};

}  // namespace bridge

#include "receiver/helpers/Preflight.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A UDP socket bound to an address family's wildcard or loopback address; port 0 picks a free one.
class BoundSocket {
public:
    BoundSocket(int family, std::uint16_t port, bool loopback) {
        fd_ = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
            address->sin_port = htons(port);
            length = sizeof *address;
        } else {
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_any;
            address->sin6_port = htons(port);
            length = sizeof *address;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length);
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    ~BoundSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Takes the right to bind ports below 1024 out of this process's effective capabilities.
bool dropBindServiceCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_NET_BIND_SERVICE / 32].effective &= ~(1u << (CAP_NET_BIND_SERVICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Enters a network namespace of its own, as root of a new user namespace when not root already.
bool enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) == 0) return true;
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

}  // namespace

TEST(Preflight, TableRowsByLocalPort) {
    const QByteArray udp =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "  7: 00000000:013F 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 1001 2 0000000000000000 0\n"
        " 12: 0100007F:B2C4 0100007F:0140 01 00000000:00000000 00:00000000 00000000  1000        0 1002 2 0000000000000000 0\n";
    const QByteArray udp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "   0: 00000000000000000000000000000000:0140 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 2001 2 0000000000000000 0\n";
    struct Case { const QByteArray* table; std::uint16_t port; bool listed; };
    const QByteArray headerOnly = udp.left(udp.indexOf('\n') + 1);
    const QByteArray garbage = "header\nnot a row\n 3: nocolon 0\n 4: 00000000:ZZZZ x\n 5: 00000000:1FFFF x\n";
    const std::vector<Case> cases{
        {&udp, 319, true},          {&udp, 45764, true},      {&udp, 320, false},  // 320 is only a remote port
        {&udp6, 320, true},         {&udp6, 319, false},      {&headerOnly, 319, false},
        {&garbage, 0, false},       {&garbage, 0xFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Preflight::udpTableListsPort(*c.table, c.port), c.listed) << c.port;
}

TEST(Preflight, ARealBoundSocketIsSeenAndItsEndFreesThePort) {
    BoundSocket holder(AF_INET, 0, true);
    ASSERT_TRUE(holder.ok());
    EXPECT_TRUE(Preflight::isUDPPortBound(holder.port()));
    EXPECT_TRUE(Preflight::udpTablesListPort(holder.port()));
    holder.close();
    EXPECT_FALSE(Preflight::isUDPPortBound(holder.port()));
    EXPECT_FALSE(Preflight::udpTablesListPort(holder.port()));

    BoundSocket ipv6(AF_INET6, 0, false);
    ASSERT_TRUE(ipv6.ok());
    EXPECT_TRUE(Preflight::udpTablesListPort(ipv6.port()));
}

// Without the right to bind low ports, a bind is refused for a free port too; the answer must still
// be true only for a port that is really held. Runs in a child inside a private network, where it may
// hold port 319 and then give up that right.
TEST(Preflight, LowPortsWithoutTheRightToBindThem) {
    const pid_t child = fork();
    if (child == 0) {
        if (!enterPrivateNetwork()) _exit(10);
        BoundSocket holder(AF_INET, 319, false);
        if (!holder.ok()) _exit(11);
        if (!dropBindServiceCapability()) _exit(12);
        BoundSocket refused(AF_INET, 320, false);
        if (refused.ok() || errno != EACCES) _exit(13);  // the probe below really meets a refusal
        if (!Preflight::isUDPPortBound(319)) _exit(14);
        if (Preflight::isUDPPortBound(320)) _exit(15);
        holder.close();
        if (Preflight::isUDPPortBound(319)) _exit(16);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no private network, 11: cannot hold 319, 12: cannot drop the right, "
                                         "13: no refusal, 14: held port seen free, 15: free port seen taken, "
                                         "16: released port seen taken";
}

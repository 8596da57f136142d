/*
 * Decides whether a UDP port is taken by trying to bind it on the wildcard address. When the bind
 * is refused for lack of permission rather than because the port is in use, the answer comes from
 * reading the kernel's /proc/net/udp and udp6 tables row by row, taking each row's local port from
 * its hex address field.
 */
#include "receiver/helpers/Preflight.h"

#include <QFile>

#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace Preflight {
namespace {

// The local port of one table row: the hex digits after the last ':' of its second field, as in
// "  12: 0100007F:013F 00000000:0000 07 ..." (IPv6 rows carry a 32-digit address instead).
std::optional<std::uint16_t> localPort(const QByteArray& row) {
    // simplified() collapses the leading spaces and column padding, so fields[0] is the slot such
    // as "12:" and fields[1] is "address:port".
    const QList<QByteArray> fields = row.simplified().split(' ');
    if (fields.size() < 2 || !fields[0].endsWith(':')) return std::nullopt;
    const QByteArray& local = fields[1];
    const qsizetype colon = local.lastIndexOf(':');
    if (colon < 0) return std::nullopt;
    bool ok = false;
    // The port is hexadecimal: "013F" gives 319.
    const uint port = local.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

bool udpTableListsPort(const QByteArray& table, std::uint16_t port) {
    const QList<QByteArray> rows = table.split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i)  // the first line is the header
        if (localPort(rows[i]) == port) return true;
    return false;
}

bool udpTablesListPort(std::uint16_t port) {
    // Both tables are read because a socket bound through IPv6 is listed only in udp6.
    for (const char* path : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly) && udpTableListsPort(file.readAll(), port)) return true;
    }
    return false;
}

bool isUDPPortBound(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close(), which may overwrite it.
    const int bindError = errno;
    ::close(fd);
    // A successful bind means no socket held the port; the probe socket is closed already, so it
    // does not hold it either.
    if (result == 0) return false;
    // EACCES or EPERM says nothing about occupancy (port 319 for an unprivileged user, say), so
    // the tables decide; any other failure, such as EADDRINUSE, counts as bound.
    if (bindError == EACCES || bindError == EPERM) return udpTablesListPort(port);
    return true;
}

}  // namespace Preflight

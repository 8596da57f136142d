#pragma once

#include <QByteArray>

#include <cstdint>

// Whether a UDP port is taken, for the clock helper's ports before and after it starts.
namespace Preflight {

// True when the port cannot be bound on the wildcard address right now. Below the unprivileged port
// limit a user without the right to bind is refused whether or not the port is taken; the answer then
// comes from the kernel's socket tables. A socket that cannot be created counts as a free port.
bool isUDPPortBound(std::uint16_t port);

// Whether /proc/net/udp or /proc/net/udp6 (this network namespace) lists a socket bound to local
// `port`; false when neither can be read.
bool udpTablesListPort(std::uint16_t port);

// The same for the text of one table in that format.
bool udpTableListsPort(const QByteArray& table, std::uint16_t port);

}  // namespace Preflight

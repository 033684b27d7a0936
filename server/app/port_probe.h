// Whether a port is taken, to explain a service that failed to start: a probe socket binds it
// without sharing it (no SO_REUSEPORT), so it fails on a port another program holds.
#pragma once

#include <cstdint>
#include <string>

namespace ludo::server {

enum class PortKind { Tcp, Udp };

// True when binding HOST:PORT fails because the address is in use. False when it binds, and when
// the address does not resolve or the probe fails for another reason (the service's own message
// says what went wrong then).
bool portInUse(const std::string& host, std::uint16_t port, PortKind kind);

}  // namespace ludo::server

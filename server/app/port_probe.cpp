#include "server/app/port_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ludo::server {

bool portInUse(const std::string& host, std::uint16_t port, PortKind kind) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = kind == PortKind::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) return false;
    bool inUse = false;
    // The first address is the one the services bind.
    if (found) {
        const int probe = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        if (probe >= 0) {
            // As the HTTP servers bind: connections in TIME_WAIT do not count, a listener does.
            const int one = 1;
            if (kind == PortKind::Tcp) ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            inUse = ::bind(probe, found->ai_addr, found->ai_addrlen) != 0 && errno == EADDRINUSE;
            ::close(probe);
        }
    }
    ::freeaddrinfo(found);
    return inUse;
}

}  // namespace ludo::server

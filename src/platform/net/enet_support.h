// What every ENet host of ours needs: the library initialised once per process (reference
// counted, any thread) and the safety settings applied to each host.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <string>

namespace ludo::net {

// ENet pings a peer it has heard nothing from for this long (its default is 0.5 s). The
// application's own Ping and session silence already find a dead peer, and a turn-based game is
// mostly silent, so ENet's keep-alive can be rare: at 0.5 s it was most of an idle server's work.
constexpr enet_uint32 kKeepAlivePingMs = 5000;

// Holds an ENet initialisation for its lifetime. ok() is false when ENet failed to start.
class EnetLibrary {
public:
    EnetLibrary();
    ~EnetLibrary();
    EnetLibrary(const EnetLibrary&) = delete;
    EnetLibrary& operator=(const EnetLibrary&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// CRC32 on every datagram; bounded packet size and per-peer buffering, since this ENet release
// does not validate fragment headers fully.
void applyHostLimits(ENetHost* host, std::size_t maxPacketBytes, std::size_t maxWaitingBytes);

// Resolves "a.b.c.d" or a host name into an ENet address; false with error when it cannot.
bool resolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error);

std::string formatAddress(const ENetAddress& address);

}  // namespace ludo::net

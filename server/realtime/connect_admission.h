// Who may take an ENet peer slot: the realtime service's one table of connection attempts, shared
// by all of its ENet hosts, keyed by source address. A slot is held from the first CONNECT datagram
// (before ENet reports a connection) until the peer is gone; a handshake is a slot whose hello has
// not been accepted yet. Caps apply before a slot is spent: a datagram that would pass one is
// dropped unanswered, since a CONNECT needs no reply to be sent and its source may be forged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "server/realtime/realtime_core.h"

namespace ludo::server::realtime {

class ConnectAdmission {
public:
    explicit ConnectAdmission(const RealtimeLimits& limits) : limits_(limits) {}

    // May a new connection from address (IPv4, network order) take a slot now? Per address: at
    // most maxHandshakesPerAddress handshakes, and its session cap plus those in all; in total:
    // maxHandshakes handshakes, and the session cap plus those in all.
    bool mayOpen(std::uint32_t address) const;

    void opened(std::uint32_t address);    // a slot now holds a handshake from address
    void finished(std::uint32_t address);  // that handshake's hello was accepted
    void closed(std::uint32_t address, bool finished);  // the slot is free again

    std::size_t slots() const { return slots_; }
    std::size_t handshakes() const { return handshakes_; }

private:
    struct Counts {
        std::size_t slots = 0;
        std::size_t handshakes = 0;
    };
    RealtimeLimits limits_;
    std::unordered_map<std::uint32_t, Counts> byAddress_;
    std::size_t slots_ = 0;
    std::size_t handshakes_ = 0;
};

}  // namespace ludo::server::realtime

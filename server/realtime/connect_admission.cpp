/*
 * Keeps slot and handshake counts per address and in total, changed together so the totals stay
 * the sums; mayOpen() reserves nothing, so each admitted connection must be reported through
 * opened().
 */
#include "server/realtime/connect_admission.h"

namespace ludo::server::realtime {

bool ConnectAdmission::mayOpen(std::uint32_t address) const {
    if (handshakes_ >= limits_.maxHandshakes || slots_ >= limits_.maxSessions + limits_.maxHandshakes) return false;
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return true;
    return it->second.handshakes < limits_.maxHandshakesPerAddress &&
           it->second.slots < limits_.maxConnectionsPerAddress + limits_.maxHandshakesPerAddress;
}

void ConnectAdmission::opened(std::uint32_t address) {
    Counts& c = byAddress_[address];
    ++c.slots;
    ++c.handshakes;
    ++slots_;
    ++handshakes_;
}

void ConnectAdmission::finished(std::uint32_t address) {
    auto it = byAddress_.find(address);
    if (it == byAddress_.end() || it->second.handshakes == 0) return;
    --it->second.handshakes;
    --handshakes_;
}

void ConnectAdmission::closed(std::uint32_t address, bool finished) {
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return;
    Counts& c = it->second;
    // A handshake already taken off by finished() must not be taken off twice: with 2 slots and 1
    // handshake, closing the finished connection leaves 1 and 1.
    if (!finished && c.handshakes > 0) {
        --c.handshakes;
        --handshakes_;
    }
    if (c.slots > 0) {
        --c.slots;
        --slots_;
    }
    // Dropping empty entries keeps the map no larger than the number of held slots.
    if (c.slots == 0) byAddress_.erase(it);
}

}  // namespace ludo::server::realtime

// Board events between clients in one process: each client (an Engine) joins with its room
// nickname and gets a channel; what one sends reaches every other client at its next frame, in
// sending order, never the sender. Actor numbers count from 1 in joining order.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/board_event_channel.h"

namespace ludo {

class Engine;

class InProcessBoardNetwork : public std::enable_shared_from_this<InProcessBoardNetwork> {
public:
    struct Sent {
        int actor;
        std::uint8_t code;
        std::string content;
    };

    // A client serviced by engine each frame (deliveries happen there). The network must outlive
    // the returned channel's use.
    std::shared_ptr<BoardEventChannel> join(Engine& engine, std::string nickname);
    // A client without an engine (a seat whose events a scenario writes by hand).
    int joinSilent(std::string nickname);
    int actorOf(const std::string& nickname) const;  // 0 when unknown

    // Delivers an event from `actor` to every other client at once, as their service would.
    void inject(int actor, std::uint8_t code, const std::string& content);
    // Every event sent through a channel, in order.
    const std::vector<Sent>& sent() const { return sent_; }

private:
    class Endpoint;
    friend class Endpoint;
    void post(int actor, std::uint8_t code, const std::string& content);
    std::optional<std::string> nicknameOf(int actor) const;

    std::vector<std::string> nicknames_;                // by actor - 1
    std::vector<std::shared_ptr<Endpoint>> endpoints_;  // clients with an engine
    std::vector<Sent> sent_;
};

}  // namespace ludo

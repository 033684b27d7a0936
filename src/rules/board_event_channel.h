// How board events reach the room and come back, kept apart from the room service's own shape so
// the rules only need three things: send a text event, hear the others' events, and learn which
// seat id (the room nickname) an actor number belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/engine/signal.h"

namespace ludo {

class RoomService;

class BoardEventChannel {
public:
    using Handler = std::function<void(std::uint8_t code, const std::string& content, int sender)>;
    virtual ~BoardEventChannel() = default;
    // Reliable, in order, to every other client of the room (never back to the sender).
    virtual bool send(std::uint8_t code, const std::string& content) = 0;
    // Handlers run inside the owner's frame, never inside send(), in subscription order; the
    // subscription ends when the returned connection does.
    virtual ScopedConnection subscribe(Handler handler) = 0;
    // The room nickname (the seat id) of the actor, or none when the actor is unknown.
    virtual std::optional<std::string> senderId(int actor) const = 0;
};

// The channel over the room service: text content; an event whose content is not text reaches
// the handler as the empty text (which no board event accepts).
std::shared_ptr<BoardEventChannel> makeRoomBoardEventChannel(std::shared_ptr<RoomService> room);

// Per-app wiring of the board (engine.Instance<BoardServices>()), set before the board is built.
struct BoardServices {
    // None when the board is built: the room service of engine.Instance<Services>() is used if
    // there is one; otherwise events are neither sent nor received.
    std::shared_ptr<BoardEventChannel> channel;
    std::function<void()> vibrate;               // device vibration; none: nothing
};

}  // namespace ludo

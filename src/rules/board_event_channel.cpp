/*
 * Adapts a shared RoomService to the board's event interface: text goes out as an EventContent,
 * incoming events are unpacked to text for the handler, and actor numbers are looked up in the
 * current room. Without a room service, sending reports false, subscribing gives an empty
 * connection and no sender is known.
 */
#include "rules/board_event_channel.h"

#include "platform/services/room_service.h"

namespace ludo {
namespace {

class RoomBoardEventChannel final : public BoardEventChannel {
public:
    explicit RoomBoardEventChannel(std::shared_ptr<RoomService> room) : room_(std::move(room)) {}

    bool send(std::uint8_t code, const std::string& content) override {
        return room_ && room_->raiseEvent(code, EventContent{content});
    }

    ScopedConnection subscribe(Handler handler) override {
        if (!room_) return {};
        return room_->addEventHandler(
            [handler = std::move(handler)](std::uint8_t code, const EventContent& content, int sender) {
                const std::string* text = std::get_if<std::string>(&content);
                handler(code, text ? *text : std::string(), sender);
            });
    }

    std::optional<std::string> senderId(int actor) const override {
        // Looked up on each call, so the answer follows the room the service is in now.
        const Room* room = room_ ? room_->currentRoom() : nullptr;
        if (!room) return std::nullopt;
        auto it = room->players.find(actor);
        if (it == room->players.end()) return std::nullopt;
        return it->second.nickName;
    }

private:
    std::shared_ptr<RoomService> room_;
};

}  // namespace

std::shared_ptr<BoardEventChannel> makeRoomBoardEventChannel(std::shared_ptr<RoomService> room) {
    return std::make_shared<RoomBoardEventChannel>(std::move(room));
}

}  // namespace ludo

// The room of a scenario's table, in process: every seat is in it from the start (actor numbers
// count from 1 in the order given; bots too, so a scenario can write an event as any seat), what
// the local client raises goes nowhere, and the scenario's events arrive at once.
// The board's channel over it records what the board sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/signal.h"
#include "platform/services/room_service.h"
#include "rules/board_event_channel.h"

namespace ludo {

class ScenarioRoom final : public RoomService {
public:
    // seats: the room's players in order; local: the local player's nickname among them.
    ScenarioRoom(const std::vector<std::string>& seats, const std::string& local);

    int actorOf(const std::string& nickname) const;  // 0 when not in the room
    // Delivers an event from actor to the local client now.
    void inject(int actor, std::uint8_t code, const EventContent& content);

    void setAuthentication(const Authentication&) override {}
    bool connect(const RoomServiceSettings&, const std::string&) override { return false; }
    void disconnect() override {}
    ClientState state() const override { return ClientState::InRoom; }
    bool isConnected() const override { return true; }
    bool inLobby() const override { return false; }
    bool inRoom() const override { return true; }
    void setNickName(const std::string&) override {}
    const std::string& nickName() const override { return local_; }
    void setBackgroundKeepAlive(double seconds) override { keepAlive_ = seconds; }
    double backgroundKeepAlive() const override { return keepAlive_; }
    bool joinLobby() override { return false; }
    std::vector<RoomInfo> roomList() const override { return {}; }
    bool createRoom(const std::string&, const RoomOptions&) override { return false; }
    bool joinRoom(const std::string&) override { return false; }
    bool joinRandomRoom(const RoomProperties&, int) override { return false; }
    bool leaveRoom() override { return false; }
    const Room* currentRoom() const override { return &room_; }
    bool setRoomProperties(const RoomProperties&, const RoomProperties& = {}) override { return false; }
    bool setRoomOpen(bool) override { return false; }
    bool setRoomVisible(bool) override { return false; }
    const Player* localPlayer() const override;
    bool isMaster() const override { return room_.masterActor == localActor_; }
    std::vector<Player> otherPlayers() const override;
    bool raiseEvent(std::uint8_t, const EventContent&) override { return true; }
    ListenerToken addEventHandler(RoomEventHandler handler) override { return handlers_.connect(std::move(handler)); }
    ListenerToken addCallbacks(RoomCallbacks callbacks) override { return callbacks_.connect(std::move(callbacks)); }
    void flush() override {}
    void service() override {}

private:
    std::string local_;
    int localActor_ = 0;
    double keepAlive_ = 0;
    Room room_;
    ListenerList<RoomEventHandler> handlers_;
    ListenerList<RoomCallbacks> callbacks_;
};

// A board channel that passes everything to inner and records what the board sends.
class RecordingBoardChannel final : public BoardEventChannel {
public:
    struct Sent {
        std::uint8_t code;
        std::string content;
    };
    explicit RecordingBoardChannel(std::shared_ptr<BoardEventChannel> inner) : inner_(std::move(inner)) {}

    bool send(std::uint8_t code, const std::string& content) override {
        sent_.push_back({code, content});
        return inner_->send(code, content);
    }
    ScopedConnection subscribe(Handler handler) override { return inner_->subscribe(std::move(handler)); }
    std::optional<std::string> senderId(int actor) const override { return inner_->senderId(actor); }
    const std::vector<Sent>& sent() const { return sent_; }

private:
    std::shared_ptr<BoardEventChannel> inner_;
    std::vector<Sent> sent_;
};

}  // namespace ludo

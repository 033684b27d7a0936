// The room service client: RoomService over any client transport (ENet in the app, the
// in-process loopback in tests). Serviced once per frame by the engine; never blocks.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/engine/log.h"
#include "platform/net/server_connection.h"
#include "platform/services/room_service.h"

namespace ludo {

// How a connection end reads to the game (shared with the chat client).
DisconnectCause toDisconnectCause(net::ConnectionEnd end, net::CloseReason reason);

// The service loop the room and chat clients share. Outcomes an operation decides inside its call
// are deferred and run at the next service, before anything newer from the network. Opening or
// closing the connection starts a new epoch; a handler that does either ends the hand-over of the
// update it was called from, so nothing of the old connection reaches the new one.
class ClientPump {
public:
    void defer(std::function<void()> call) { deferred_.push_back(std::move(call)); }
    void newEpoch() { ++epoch_; }
    int epoch() const { return epoch_; }

    // Runs the deferred outcomes, then polls the connection (when open) and hands over, in this
    // order: ready(), message(m) for each message, ended(cause).
    template <class Ready, class Message, class Ended>
    void service(net::ServerConnection& connection, double now, Ready&& ready, Message&& message, Ended&& ended) {
        while (!deferred_.empty()) {
            auto call = std::move(deferred_.front());
            deferred_.pop_front();
            call();
        }
        if (!connection.isOpen()) return;
        auto update = connection.poll(now);
        const int epoch = epoch_;
        if (update.ready) ready();
        for (auto& m : update.messages) {
            if (epoch != epoch_) return;
            message(m);
        }
        if (update.ended && epoch == epoch_) ended(toDisconnectCause(*update.ended, update.closeReason));
    }

private:
    std::deque<std::function<void()>> deferred_;
    int epoch_ = 0;
};

class RoomClient final : public RoomService {
public:
    // clock: seconds on the engine's clock (virtual in tests).
    RoomClient(net::TransportFactory transport, std::function<double()> clock, Log& log,
               net::ConnectionTimings timings = {});
    ~RoomClient() override;

    void setAuthentication(const Authentication& auth) override { auth_ = auth; }
    bool connect(const RoomServiceSettings& settings, const std::string& appVersion) override;
    void disconnect() override;
    ClientState state() const override { return state_; }
    bool isConnected() const override { return state_ != ClientState::Disconnected && state_ != ClientState::Connecting; }
    bool inLobby() const override { return state_ == ClientState::InLobby; }
    bool inRoom() const override { return state_ == ClientState::InRoom || state_ == ClientState::Leaving; }

    void setNickName(const std::string& nickname) override;
    const std::string& nickName() const override { return nickname_; }
    void setBackgroundKeepAlive(double seconds) override { keepAlive_ = seconds; }
    double backgroundKeepAlive() const override { return keepAlive_; }

    bool joinLobby() override;
    std::vector<RoomInfo> roomList() const override;
    bool createRoom(const std::string& name, const RoomOptions& options) override;
    bool joinRoom(const std::string& name) override;
    bool joinRandomRoom(const RoomProperties& expected, int maxPlayers = 0) override;
    bool leaveRoom() override;
    const Room* currentRoom() const override { return room_ ? &*room_ : nullptr; }
    bool setRoomProperties(const RoomProperties& properties, const RoomProperties& expected = {}) override;
    bool setRoomOpen(bool open) override;
    bool setRoomVisible(bool visible) override;
    const Player* localPlayer() const override;
    bool isMaster() const override;
    std::vector<Player> otherPlayers() const override;
    bool raiseEvent(std::uint8_t code, const EventContent& content) override;
    ListenerToken addEventHandler(RoomEventHandler handler) override;
    ListenerToken addCallbacks(RoomCallbacks callbacks) override;
    void flush() override { connection_.flush(); }

    void service() override;
    // The connection's socket, for a process that waits on many clients at once; -1 when closed.
    int socketDescriptor() const { return connection_.descriptor(); }
    void onApplicationPause(bool paused) override;

private:
    bool atMaster() const { return state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby; }
    bool send(const net::ClientMessage& message);
    void handle(net::ServerMessage& message);
    void ended(DisconnectCause cause);
    template <class F>
    void notify(F&& f) {
        callbacks_.dispatch([&](RoomCallbacks& c) { f(c); });
    }

    std::function<double()> clock_;
    Log& log_;
    net::ServerConnection connection_;
    Authentication auth_;
    std::string nickname_;
    double keepAlive_ = 60;
    ClientState state_ = ClientState::Disconnected;
    ClientState stateBeforeJoin_ = ClientState::ConnectedToMaster;
    std::map<std::string, RoomInfo> listed_;
    std::optional<Room> room_;
    int localActor_ = 0;
    ClientPump pump_;
    ListenerList<RoomCallbacks> callbacks_;
    ListenerList<RoomEventHandler> handlers_;
};

// The app's room service: ENet to the server named in the connect settings.
std::unique_ptr<RoomService> makeEnetRoomService(std::function<double()> clock, Log& log);

}  // namespace ludo

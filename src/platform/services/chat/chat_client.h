// The chat service client: ChatService over any client transport (ENet in the app, the
// in-process loopback in tests). Serviced once per frame; never blocks.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/log.h"
#include "platform/net/server_connection.h"
#include "platform/services/chat_service.h"
#include "platform/services/room/room_client.h"  // ClientPump

namespace ludo {

class ChatClient final : public ChatService {
public:
    // endpoint: where the chat service listens (ignored by the loopback form).
    ChatClient(net::TransportFactory transport, net::Endpoint endpoint, std::function<double()> clock,
               Log& log, net::ConnectionTimings timings = {});
    ~ChatClient() override;

    void setCallbacks(ChatCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
    bool connect(const std::string& applicationId, const std::string& appVersion,
                 const Authentication& auth) override;
    void disconnect() override;
    ChatState state() const override { return state_; }
    bool isConnected() const override { return state_ == ChatState::Connected; }
    const std::string& userId() const override { return userId_; }

    bool subscribe(const std::vector<std::string>& channels) override;
    bool unsubscribe(const std::vector<std::string>& channels) override;
    bool setOnlineStatus(int status) override;
    bool setOnlineStatus(int status, const std::string& message) override;
    bool followStatus(const std::vector<std::string>& userIds) override;
    bool unfollowStatus(const std::vector<std::string>& userIds) override;
    bool sendPrivateMessage(const std::string& target, const std::string& message) override;
    void setBackgroundKeepAlive(double seconds) override { keepAlive_ = seconds; }
    void flush() override { connection_.flush(); }

    void service() override;
    void onApplicationPause(bool paused) override;

private:
    bool send(const net::ClientMessage& message);
    void setState(ChatState state);
    void handle(net::ServerMessage& message);

    std::function<double()> clock_;
    Log& log_;
    net::Endpoint endpoint_;
    net::ServerConnection connection_;
    ChatCallbacks callbacks_;
    ChatState state_ = ChatState::Disconnected;
    std::string userId_;
    double keepAlive_ = 60;
    ClientPump pump_;
};

// The app's chat service: ENet to the realtime server at endpoint.
std::unique_ptr<ChatService> makeEnetChatService(const net::Endpoint& endpoint, std::function<double()> clock, Log& log);

}  // namespace ludo

// Two ways to stand up the realtime service for the same scenarios: the core behind the loopback
// transport on virtual time, and the ENet service on 127.0.0.1 (an ephemeral port) on real time.
// A world services every client it made on each step; every wait is bounded.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/services/chat/chat_client.h"
#include "platform/services/room/room_client.h"
#include "server/auth/auth_token.h"
#include "server/realtime/loopback_realtime.h"
#include "server/realtime/realtime_service.h"

namespace ludo::testing {

inline const std::string kSecret(48, 's');
inline const std::string kRoomApp = "ludo-room-test";
inline const std::string kChatApp = "ludo-chat-test";

// Limits short enough that a dropped client is noticed within a test.
inline server::realtime::RealtimeLimits testLimits() {
    server::realtime::RealtimeLimits limits;
    limits.sessionTimeoutSeconds = 2;
    return limits;
}

// Clients that ping well within those limits' session silence.
inline net::ConnectionTimings testTimings() {
    net::ConnectionTimings timings;
    timings.pingIntervalSeconds = 0.5;
    return timings;
}

class RealtimeWorld {
public:
    virtual ~RealtimeWorld() = default;

    virtual double now() const = 0;
    virtual std::int64_t unixNow() const = 0;
    // Moves time on by a little and services the server and every client once.
    virtual void step() = 0;

    std::unique_ptr<RoomClient> roomClient() {
        auto client = std::make_unique<RoomClient>(factory(), [this] { return now(); }, log_, testTimings());
        serviced_.push_back(client.get());
        return client;
    }
    std::unique_ptr<ChatClient> chatClient() {
        auto client = std::make_unique<ChatClient>(factory(), endpoint(), [this] { return now(); }, log_, testTimings());
        serviced_.push_back(client.get());
        return client;
    }
    // Stops servicing a client, as if its process had frozen or its network gone.
    void freeze(FrameServiced* client) { std::erase(serviced_, client); }
    void thaw(FrameServiced* client) { serviced_.push_back(client); }

    RoomServiceSettings settings(const std::string& app = kRoomApp) const {
        RoomServiceSettings s;
        s.applicationId = app;
        s.server = "127.0.0.1";
        s.port = endpoint().port;
        return s;
    }
    Authentication auth(const std::string& user, std::int64_t validFor = 3600,
                              const std::string& app = kRoomApp) const {
        Authentication a;
        a.userId = user;
        a.parameters["username"] = user;
        a.parameters["Token"] = server::issueAuthToken(kSecret, user, app, unixNow() + validFor);
        return a;
    }

    // Steps until done() or the time (in this world's seconds) runs out; answers done().
    bool runUntil(const std::function<bool()>& done, double seconds = 5) {
        const double end = now() + seconds;
        while (!done()) {
            if (now() > end) return false;
            step();
        }
        return true;
    }
    void runFor(double seconds) {
        const double end = now() + seconds;
        while (now() < end) step();
    }

    // Connects, names and puts a room client in the lobby.
    bool connectToLobby(RoomService& client, const std::string& user, const std::string& version = "8") {
        client.setAuthentication(auth(user));
        client.setNickName(user);
        if (!client.connect(settings(), version)) return false;
        if (!runUntil([&] { return client.state() == ClientState::ConnectedToMaster; })) return false;
        if (!client.joinLobby()) return false;
        return runUntil([&] { return client.inLobby(); });
    }

    Log& log() { return log_; }

protected:
    virtual net::TransportFactory factory() = 0;
    virtual net::Endpoint endpoint() const = 0;
    void serviceClients() {
        auto clients = serviced_;
        for (auto* c : clients) c->service();
    }

    Log log_{"test"};
    std::vector<FrameServiced*> serviced_;
};

class LoopbackWorld final : public RealtimeWorld {
public:
    LoopbackWorld() : server_(options(), log_) {}

    double now() const override { return now_; }
    std::int64_t unixNow() const override { return 1'900'000'000 + static_cast<std::int64_t>(now_); }
    void step() override {
        now_ += 0.02;
        serviceClients();
        server_.service(now_);
    }
    server::realtime::RealtimeCore& core() { return server_.core(); }

protected:
    net::TransportFactory factory() override { return server_.transportFactory(); }
    net::Endpoint endpoint() const override { return {}; }

private:
    server::realtime::CoreOptions options() {
        server::realtime::CoreOptions o;
        o.sharedSecret = kSecret;
        o.limits = testLimits();
        o.unixClock = [this] { return unixNow(); };
        return o;
    }
    double now_ = 0;
    server::realtime::LoopbackRealtime server_;
};

class EnetWorld : public RealtimeWorld {
public:
    explicit EnetWorld(const server::realtime::RealtimeLimits& limits = testLimits()) {
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.sharedSecret = kSecret;
        std::string error;
        service_ = server::realtime::startEnetRealtimeService(options, limits, error);
        if (!service_) throw std::runtime_error("realtime service did not start: " + error);
    }
    ~EnetWorld() override {
        if (service_) service_->stop();
    }

    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
    }
    std::int64_t unixNow() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    void step() override {
        serviceClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

protected:
    net::TransportFactory factory() override { return net::enetTransportFactory(); }
    net::Endpoint endpoint() const override { return {"127.0.0.1", service_->port(), {}}; }

private:
    std::unique_ptr<server::RunningService> service_;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

// The service as `ludo-server realtime` runs it, with its own limits.
class EnetWorldAsShipped final : public EnetWorld {
public:
    EnetWorldAsShipped() : EnetWorld(server::realtime::RealtimeLimits{}) {}
};

}  // namespace ludo::testing

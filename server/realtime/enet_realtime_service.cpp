// The ENet transport of the realtime service. ENet caps a host at 4095 peers and walks every peer
// slot of a host on each service and flush, so the service opens many small hosts on the same
// port (SO_REUSEPORT: the kernel keeps each client on one socket), services a host only when its
// socket has data or its timers are due, and flushes only hosts it queued something on. One
// thread. Sessions are our generational ids kept in peer->data; a peer pointer is only used
// while that id is live.
#include "server/realtime/realtime_service.h"

#include <sys/epoll.h>
#include <unistd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "platform/net/enet_support.h"

namespace ludo::server::realtime {
namespace {

constexpr std::size_t kPeersPerHost = 96;
// Hash spread over the sockets is uneven: room for half as many again as the session cap.
constexpr std::size_t kMaxHosts = 512;
constexpr double kTimerPassSeconds = 0.01;  // every host, for ENet's pings, resends and timeouts

class EnetRealtimeService final : public RunningService, CoreOutput {
public:
    EnetRealtimeService(const ServiceOptions& options, const RealtimeLimits& limits)
        : limits_(limits), core_(makeCoreOptions(options, limits), *this, Log::process()) {}

    ~EnetRealtimeService() override {
        stop();
        for (ENetHost* host : hosts_) enet_host_destroy(host);
    }

    bool start(const ServiceOptions& options, std::string& error) {
        if (!library_.ok()) {
            error = "ENet failed to initialise";
            return false;
        }
        if (options.sharedSecret.empty()) {
            error = "no shared token secret configured";
            return false;
        }
        ENetAddress address{};
        if (!net::resolveAddress(options.bind, options.port, address, error)) return false;
        std::size_t hostCount = std::clamp<std::size_t>((limits_.maxSessions * 3 / 2 + kPeersPerHost - 1) / kPeersPerHost, 1, kMaxHosts);
        for (std::size_t i = 0; i < hostCount; ++i) {
            ENetHost* host = enet_host_create(nullptr, kPeersPerHost, 1, 0, 0);
            if (!host) {
                error = "cannot create an ENet host";
                return false;
            }
            hostIndex_[host] = hosts_.size();
            hosts_.push_back(host);
            int one = 1;
            int buffer = 4 << 20;
            setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
            setsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            setsockopt(host->socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            if (enet_socket_bind(host->socket, &address) < 0) {
                error = "cannot bind UDP " + options.bind + ":" + std::to_string(address.port);
                return false;
            }
            if (i == 0) {
                ENetAddress bound{};
                enet_socket_get_address(host->socket, &bound);
                address.port = bound.port;  // port 0: the others join the port the first got
            }
            host->address = address;
            // ENet applies one bound to both directions: the larger, outgoing one. The core refuses
            // anything above the client bound after decoding.
            net::applyHostLimits(host, net::kMaxServerMessageBytes, 4 * net::kMaxServerMessageBytes);
            host->duplicatePeers = limits_.maxConnectionsPerAddress;
        }
        port_ = address.port;
        bind_ = options.bind;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    std::string describe() const override {
        return "realtime listening on " + bind_ + ":" + std::to_string(port_);
    }
    std::uint16_t port() const override { return port_; }
    void stop() override {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    static CoreOptions makeCoreOptions(const ServiceOptions& options, const RealtimeLimits& limits) {
        CoreOptions core;
        core.sharedSecret = options.sharedSecret;
        core.limits = limits;
        core.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return core;
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
    }

    static SessionId idOf(ENetPeer* peer) {
        return SessionId{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(peer->data))};
    }

    void run() {
        // epoll: with many sockets, poll() itself became the cost.
        int epoll = epoll_create1(EPOLL_CLOEXEC);
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            epoll_event registration{};
            registration.events = EPOLLIN;
            registration.data.u64 = i;
            epoll_ctl(epoll, EPOLL_CTL_ADD, static_cast<int>(hosts_[i]->socket), &registration);
        }
        dirty_.assign(hosts_.size(), false);
        std::vector<epoll_event> ready(hosts_.size());
        double nextTimerPass = 0;
        while (!stopping_) {
            const int n = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), 5);
            if (n < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const double t = now();
            const bool timers = t >= nextTimerPass;
            if (timers) {
                nextTimerPass = t + kTimerPassSeconds;
                for (std::size_t i = 0; i < hosts_.size(); ++i) serviceHost(i);
            } else {
                for (int k = 0; k < n; ++k) serviceHost(static_cast<std::size_t>(ready[k].data.u64));
            }
            core_.tick(now());
            for (std::size_t i = 0; i < hosts_.size(); ++i)
                if (dirty_[i]) {
                    enet_host_flush(hosts_[i]);
                    dirty_[i] = false;
                }
        }
        ::close(epoll);
        // Tell everyone we are going, then give the datagrams a moment to leave.
        for (auto& [id, peer] : peers_) enet_peer_disconnect(peer, 0);
        for (ENetHost* host : hosts_) enet_host_flush(host);
        peers_.clear();
    }

    void serviceHost(std::size_t i) {
        ENetEvent event;
        // One I/O round, then what it queued, without another walk over the peers.
        if (enet_host_service(hosts_[i], &event, 0) > 0) {
            handle(event);
            while (enet_host_check_events(hosts_[i], &event) > 0) handle(event);
        }
    }

    void handle(ENetEvent& event) {
        ENetPeer* peer = event.peer;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                peer->data = nullptr;
                enet_peer_timeout(peer, 0, 2000, static_cast<enet_uint32>(limits_.sessionTimeoutSeconds * 1000));
                accepting_ = peer;
                closedWhileAccepting_ = false;
                SessionId id = core_.accept(net::formatAddress(peer->address), now());
                accepting_ = nullptr;
                if (!id) {
                    enet_peer_disconnect_now(peer, 0);
                } else if (!closedWhileAccepting_) {
                    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id.value));
                    peers_[id.value] = peer;
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                SessionId id = idOf(peer);
                if (id) core_.receive(id, event.packet->data, event.packet->dataLength, now());
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                SessionId id = idOf(peer);
                peer->data = nullptr;  // ENet reuses this slot for the next connection
                if (id) {
                    peers_.erase(id.value);
                    core_.disconnected(id, now());
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    ENetPeer* peerFor(SessionId id) {
        if (auto it = peers_.find(id.value); it != peers_.end()) return it->second;
        return accepting_;
    }

    void send(SessionId id, std::vector<std::uint8_t> bytes) override {
        ENetPeer* peer = peerFor(id);
        if (!peer) return;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet && enet_peer_send(peer, 0, packet) < 0) enet_packet_destroy(packet);
        markDirty(peer);
    }

    void markDirty(ENetPeer* peer) {
        if (auto it = hostIndex_.find(peer->host); it != hostIndex_.end() && it->second < dirty_.size())
            dirty_[it->second] = true;
    }

    void close(SessionId id) override {
        ENetPeer* peer = peerFor(id);
        if (!peer) return;
        if (peer == accepting_) closedWhileAccepting_ = true;
        peer->data = nullptr;
        peers_.erase(id.value);
        enet_peer_disconnect_later(peer, 0);  // after the queued Closing has been delivered
        markDirty(peer);
    }

    net::EnetLibrary library_;
    RealtimeLimits limits_;
    RealtimeCore core_;
    std::vector<ENetHost*> hosts_;
    std::unordered_map<ENetHost*, std::size_t> hostIndex_;
    std::vector<bool> dirty_;  // hosts with something queued since the last flush
    std::unordered_map<std::uint64_t, ENetPeer*> peers_;  // live sessions only
    ENetPeer* accepting_ = nullptr;
    bool closedWhileAccepting_ = false;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    std::string bind_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<RunningService> startEnetRealtimeService(const ServiceOptions& options,
                                                         const RealtimeLimits& limits,
                                                         std::string& error) {
    auto service = std::make_unique<EnetRealtimeService>(options, limits);
    if (!service->start(options, error)) return nullptr;
    return service;
}

}  // namespace ludo::server::realtime

namespace ludo::server {

std::unique_ptr<RunningService> startRealtimeService(const ServiceOptions& options, std::string& error) {
    return realtime::startEnetRealtimeService(options, realtime::RealtimeLimits{}, error);
}

}  // namespace ludo::server

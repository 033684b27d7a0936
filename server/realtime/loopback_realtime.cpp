/*
 * Two queues per link stand in for a network connection between a client transport and the core. A
 * transport puts connects, data and closes on toServer; service() drains them into the core, whose
 * output the hub puts on the same link's toClient for the next poll(). The hub and the transport
 * share ownership of a link, so either may go first. The hub's session map says which link an
 * output belongs to, and it must match the sessions stored in the links.
 */
#include "server/realtime/loopback_realtime.h"

#include <deque>
#include <map>

namespace ludo::server::realtime {
namespace {

struct Link {
    enum class Up { Connect, Data, Close };
    struct Item {
        Up kind;
        std::vector<std::uint8_t> data;
    };
    std::string address;
    std::deque<Item> toServer;
    std::deque<net::TransportEvent> toClient;
    SessionId session;
    // Set when poll() hands out the Connected event, not when the server accepts. Until then
    // send() drops its bytes.
    bool clientConnected = false;
    bool serverGone = false;
};

}  // namespace

struct LoopbackRealtime::Hub final : CoreOutput {
    Hub(CoreOptions options, Log& log) : core(std::move(options), *this, log) {}

    // During accept() the new session has no mapping yet; what the core sends then is for the
    // link being accepted.
    Link* linkFor(SessionId session) {
        auto it = bySession.find(session);
        if (it != bySession.end()) return it->second;
        return accepting;
    }
    void send(SessionId session, std::vector<std::uint8_t> bytes) override {
        if (Link* link = linkFor(session))
            link->toClient.push_back({net::TransportEvent::Kind::Received, std::move(bytes), {}});
    }
    void close(SessionId session) override {
        Link* link = linkFor(session);
        if (!link) return;
        // Queued behind everything already sent, so a client reads the core's last message before
        // the disconnect.
        link->toClient.push_back({net::TransportEvent::Kind::Disconnected, {}, "closed by the server"});
        // The id is not in the map yet, so this flag is what stops service() from mapping a
        // session that accept() has already ended.
        if (link == accepting) closedWhileAccepting = true;
        link->session = {};
        bySession.erase(session);
    }

    Link* accepting = nullptr;
    bool closedWhileAccepting = false;

    RealtimeCore core;
    std::vector<std::shared_ptr<Link>> links;
    // Raw pointers into links. An entry goes when its session is closed or disconnected, before
    // service() can discard the link.
    std::map<SessionId, Link*> bySession;
};

namespace {

class LoopbackTransport final : public net::ClientTransport {
public:
    LoopbackTransport(std::weak_ptr<LoopbackRealtime::Hub> hub, std::string address)
        : hub_(std::move(hub)), address_(std::move(address)) {}
    ~LoopbackTransport() override { close(); }

    bool open(std::string& error) override {
        // Reopening first ends the previous link, so a transport has at most one.
        close();
        auto hub = hub_.lock();
        if (!hub) {
            error = "the loopback server is gone";
            return false;
        }
        link_ = std::make_shared<Link>();
        link_->address = address_;
        link_->toServer.push_back({Link::Up::Connect, {}});
        hub->links.push_back(link_);
        return true;
    }
    void send(std::vector<std::uint8_t> bytes) override {
        if (link_ && link_->clientConnected) link_->toServer.push_back({Link::Up::Data, std::move(bytes)});
    }
    // Nothing to push out: send() has already put the bytes where service() will find them.
    void flush() override {}
    void close() override {
        if (!link_) return;
        link_->toServer.push_back({Link::Up::Close, {}});
        link_->clientConnected = false;
        link_.reset();  // the hub keeps the link until it has carried the close
    }
    void poll(std::vector<net::TransportEvent>& out) override {
        if (!link_) return;
        if (hub_.expired() && !link_->serverGone) {
            link_->serverGone = true;
            // Appended last, so what the server sent before it went is still delivered first.
            link_->toClient.push_back({net::TransportEvent::Kind::Disconnected, {}, "the loopback server is gone"});
        }
        // link_ is tested again on each pass because a Disconnected event resets it; events queued
        // after that one are discarded.
        while (link_ && !link_->toClient.empty()) {
            auto event = std::move(link_->toClient.front());
            link_->toClient.pop_front();
            if (event.kind == net::TransportEvent::Kind::Connected) link_->clientConnected = true;
            bool last = event.kind == net::TransportEvent::Kind::Disconnected;
            out.push_back(std::move(event));
            if (last) {
                link_->clientConnected = false;
                link_.reset();
            }
        }
    }

private:
    std::weak_ptr<LoopbackRealtime::Hub> hub_;
    std::string address_;
    std::shared_ptr<Link> link_;
};

}  // namespace

LoopbackRealtime::LoopbackRealtime(CoreOptions options, Log& log)
    : hub_(std::make_shared<Hub>(std::move(options), log)) {}

LoopbackRealtime::~LoopbackRealtime() = default;

RealtimeCore& LoopbackRealtime::core() { return hub_->core; }

void LoopbackRealtime::service(double now) {
    Hub& hub = *hub_;
    for (std::size_t i = 0; i < hub.links.size(); ++i) {
        Link* link = hub.links[i].get();
        while (!link->toServer.empty()) {
            auto item = std::move(link->toServer.front());
            link->toServer.pop_front();
            switch (item.kind) {
                case Link::Up::Connect: {
                    // Queued before accept() so that it precedes whatever the core sends from
                    // inside it. A refused client reads Connected, the closing message, then
                    // Disconnected.
                    link->toClient.push_back({net::TransportEvent::Kind::Connected, {}, {}});
                    hub.accepting = link;
                    hub.closedWhileAccepting = false;
                    SessionId id = hub.core.accept(link->address, now);
                    hub.accepting = nullptr;
                    if (!hub.closedWhileAccepting) {
                        link->session = id;
                        hub.bySession[id] = link;
                    }
                    break;
                }
                case Link::Up::Data:
                    // The core may have closed the session on an earlier item; the data left in
                    // the queue is then skipped.
                    if (link->session) hub.core.receive(link->session, item.data.data(), item.data.size(), now);
                    break;
                case Link::Up::Close:
                    if (link->session) {
                        // Unmapped first, so nothing is queued for a client that has left.
                        hub.bySession.erase(link->session);
                        hub.core.disconnected(link->session, now);
                        link->session = {};
                    }
                    break;
            }
        }
    }
    // A count of one means the transport has let go. The queue must also be empty, or a close
    // queued since would never reach the core.
    std::erase_if(hub.links, [](const std::shared_ptr<Link>& l) { return l.use_count() == 1 && l->toServer.empty(); });
    hub.core.tick(now);
}

net::TransportFactory LoopbackRealtime::transportFactory() {
    // The factory and its transports hold the hub weakly, so they do not keep a destroyed server
    // running.
    std::weak_ptr<Hub> hub = hub_;
    return [hub](const net::Endpoint& endpoint) -> std::unique_ptr<net::ClientTransport> {
        return std::make_unique<LoopbackTransport>(hub, endpoint.localAddress.empty() ? "10.0.0.1" : endpoint.localAddress);
    };
}

}  // namespace ludo::server::realtime

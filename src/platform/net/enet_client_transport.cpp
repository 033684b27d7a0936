// The ENet form of the client transport.
#include "platform/net/client_transport.h"
#include "platform/net/enet_support.h"
#include "platform/net/protocol.h"

namespace ludo::net {
namespace {

// Runs one ENet connection to one server behind the transport interface. A successful open() only
// starts the attempt; poll() later reports the outcome, and that event sets or clears connected_,
// which send() and close() test. The host, its single peer and the flag live and die together in
// destroy(), which open(), close(), a reported disconnect and the destructor share. After a
// disconnect the object is idle until open() is called again.
class EnetClientTransport final : public ClientTransport {
public:
    explicit EnetClientTransport(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}
    ~EnetClientTransport() override { destroy(); }

    bool open(std::string& error) override {
        // Reopening drops any earlier host first, without telling the server, so host_ is never
        // overwritten while it still owns a connection.
        destroy();
        if (!library_.ok()) {
            error = "ENet failed to initialise";
            return false;
        }
        ENetAddress local{};
        ENetAddress* bindTo = nullptr;
        if (!endpoint_.localAddress.empty()) {
            if (!resolveAddress(endpoint_.localAddress, 0, local, error)) return false;
            bindTo = &local;
        }
        // One peer and one channel; the two zeros leave bandwidth unlimited in both directions.
        host_ = enet_host_create(bindTo, 1, 1, 0, 0);
        if (!host_) {
            error = "cannot create an ENet client host";
            return false;
        }
        // Set before connecting, so the limits hold from the first datagram: 16 KiB per packet and
        // 4 × 16 KiB = 64 KiB waiting.
        applyHostLimits(host_, kMaxServerMessageBytes, 4 * kMaxServerMessageBytes);
        ENetAddress server{};
        if (!resolveAddress(endpoint_.host, endpoint_.port, server, error)) {
            destroy();
            return false;
        }
        peer_ = enet_host_connect(host_, &server, 1, 0);
        if (!peer_) {
            error = "cannot start an ENet connection";
            destroy();
            return false;
        }
        enet_peer_ping_interval(peer_, kKeepAlivePingMs);
        connected_ = false;
        return true;
    }

    void send(std::vector<std::uint8_t> bytes) override {
        // peer_ is already set while the connection is still being made, so it alone does not show
        // that messages can go out.
        if (!peer_ || !connected_) return;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        // ENet takes over the packet only when the send succeeds; after a negative result it is
        // still ours to free.
        if (packet && enet_peer_send(peer_, 0, packet) < 0) enet_packet_destroy(packet);
    }

    void flush() override {
        if (host_) enet_host_flush(host_);
    }

    void close() override {
        if (peer_ && connected_) {
            // Queued messages and the disconnect leave in this flush; should the datagram be lost,
            // the server times the session out instead.
            enet_peer_disconnect(peer_, 0);
            enet_host_flush(host_);
        }
        destroy();
    }

    void poll(std::vector<TransportEvent>& out) override {
        if (!host_) return;
        ENetEvent event;
        // A zero timeout keeps this from waiting; the loop ends once no event is left or ENet
        // reports an error.
        while (host_ && enet_host_service(host_, &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    connected_ = true;
                    out.push_back({TransportEvent::Kind::Connected, {}, {}});
                    break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    TransportEvent e;
                    e.kind = TransportEvent::Kind::Received;
                    // Copied out because the packet is destroyed on the next line.
                    e.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    enet_packet_destroy(event.packet);
                    out.push_back(std::move(e));
                    break;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                    // The reason depends on connected_, so it is chosen before the flag is
                    // cleared.
                    out.push_back({TransportEvent::Kind::Disconnected, {},
                                   connected_ ? "connection lost" : "cannot reach the server"});
                    peer_ = nullptr;
                    connected_ = false;
                    destroy();
                    return;
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
    }

    int descriptor() const override { return host_ ? static_cast<int>(host_->socket) : -1; }

private:
    void destroy() {
        // Destroying the host also frees its peer, so peer_ is only cleared.
        if (host_) enet_host_destroy(host_);
        host_ = nullptr;
        peer_ = nullptr;
        connected_ = false;
    }

    EnetLibrary library_;
    Endpoint endpoint_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;  // owned by host_, valid while host_ lives and before DISCONNECT
    bool connected_ = false;
};

}  // namespace

std::unique_ptr<ClientTransport> makeEnetClientTransport(const Endpoint& endpoint) {
    return std::make_unique<EnetClientTransport>(endpoint);
}

TransportFactory enetTransportFactory() {
    return [](const Endpoint& endpoint) { return makeEnetClientTransport(endpoint); };
}

}  // namespace ludo::net

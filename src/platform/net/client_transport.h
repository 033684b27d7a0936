// The byte pipe under the room and chat clients: reliable, ordered messages to one server. The
// real form is ENet over UDP; tests use the in-process loopback of server/realtime. Nothing is
// delivered inside a call: what arrives is handed out by poll(), which the client's service()
// calls once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ludo::net {

struct Endpoint {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5055;
    // Source address to bind (empty: any). Lets a load generator spread over loopback addresses.
    std::string localAddress;
};

struct TransportEvent {
    enum class Kind { Connected, Received, Disconnected };
    Kind kind = Kind::Received;
    std::vector<std::uint8_t> data;  // Received
    std::string reason;              // Disconnected: why, for the log
};

class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    // Starts connecting. False (with error) when it cannot even start; otherwise the outcome
    // arrives later from poll() as Connected or Disconnected.
    virtual bool open(std::string& error) = 0;
    // Queues one reliable message; dropped when not connected.
    virtual void send(std::vector<std::uint8_t> bytes) = 0;
    // Hands queued messages to the network now instead of at the next poll.
    virtual void flush() = 0;
    // Graceful close: queued messages go first. No Disconnected event follows.
    virtual void close() = 0;
    // Services the connection and appends what happened since the last call. Never blocks.
    virtual void poll(std::vector<TransportEvent>& out) = 0;
    // The socket poll() reads, for a caller that waits on many connections at once; -1 when
    // there is none (closed, or a transport without one).
    virtual int descriptor() const { return -1; }
};

using TransportFactory = std::function<std::unique_ptr<ClientTransport>(const Endpoint&)>;

// The ENet form: one peer, one reliable ordered channel, CRC32 checksums, packet sizes bounded by
// the protocol limits.
std::unique_ptr<ClientTransport> makeEnetClientTransport(const Endpoint& endpoint);
TransportFactory enetTransportFactory();

}  // namespace ludo::net

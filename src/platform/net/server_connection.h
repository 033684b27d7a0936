// One client's connection to the realtime service, shared by the room and chat clients: opens
// the transport, authenticates with a Hello, keeps the link alive with pings, notices a silent
// server, honours the background keep-alive, and turns bytes into decoded server messages.
// Single-threaded; time comes from the owner's clock on every call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/net/client_transport.h"
#include "platform/net/protocol.h"

namespace ludo::net {

struct ConnectionTimings {
    double connectTimeoutSeconds = 10;  // transport connect plus authentication
    double silenceTimeoutSeconds = 10;  // nothing from the server for this long: lost
    double pingIntervalSeconds = 5;     // when nothing else was sent (twice within the silence)
};

enum class ConnectionEnd {
    ClientRequest,  // close() was called
    CannotConnect,  // transport failed to open or connect
    ClientTimeout,  // the server went silent, or the background keep-alive ran out
    ServerClosed,   // the server said why (closeReason)
    Lost,           // the transport dropped without a reason
};

class ServerConnection {
public:
    struct Update {
        bool ready = false;  // the server accepted the Hello (Welcome arrived)
        std::vector<ServerMessage> messages;
        std::optional<ConnectionEnd> ended;
        CloseReason closeReason = CloseReason::ProtocolError;
        std::string closeMessage;
    };

    ServerConnection(TransportFactory factory, Log& log, ConnectionTimings timings = {});

    // Starts connecting; false (and error) when the transport cannot even start.
    bool open(const Endpoint& endpoint, Hello hello, double now, std::string& error);
    bool isOpen() const { return transport_ != nullptr; }
    bool isReady() const { return ready_; }
    // Queues a message; false when not ready or the message breaks a limit.
    bool send(const ClientMessage& message, double now);
    void flush();
    void close();
    // The app went to the background: keep alive for keepAliveSeconds, then let the link go.
    void setPaused(bool paused, double keepAliveSeconds, double now);

    // Services the transport and answers what happened. Never blocks.
    Update poll(double now);
    // The transport's socket (see ClientTransport::descriptor), -1 when closed.
    int descriptor() const { return transport_ ? transport_->descriptor() : -1; }

private:
    void end(Update& update, ConnectionEnd how);

    TransportFactory factory_;
    Log& log_;
    ConnectionTimings timings_;
    std::unique_ptr<ClientTransport> transport_;
    Hello hello_;
    bool transportUp_ = false;
    bool ready_ = false;
    double openedAt_ = 0, lastReceived_ = 0, lastSent_ = 0, lastPingAt_ = 0;
    bool paused_ = false;
    double pausedAt_ = 0, keepAlive_ = 0;
    std::vector<TransportEvent> events_;
};

}  // namespace ludo::net

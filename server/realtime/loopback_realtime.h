// The realtime core in the same process as its clients, for tests and the simulator. Whatever a
// client sends reaches the core on the next service() of this server; whatever the core sends
// reaches the client on its next poll. Nothing is delivered inside the caller.
//
//   LoopbackRealtime server(options, log);
//   RoomClient room(server.transportFactory(), clock, log);          // a RoomService
//   ChatClient chat(server.transportFactory(), {}, clock, log);      // a ChatService
//   each frame: room.service(); chat.service(); server.service(clock());
#pragma once

#include <memory>

#include "platform/net/client_transport.h"
#include "server/realtime/realtime_core.h"

namespace ludo::server::realtime {

class LoopbackRealtime {
public:
    LoopbackRealtime(CoreOptions options, Log& log);
    ~LoopbackRealtime();
    LoopbackRealtime(const LoopbackRealtime&) = delete;
    LoopbackRealtime& operator=(const LoopbackRealtime&) = delete;

    // Hands the core what clients sent since the last call, in order, then ticks it.
    void service(double now);

    // Client transports bound to this server. Endpoint::localAddress is the client's address as
    // the core sees it ("10.0.0.1" when empty); host and port are ignored. Transports may outlive
    // the server: they then read as disconnected.
    net::TransportFactory transportFactory();

    RealtimeCore& core();

    struct Hub;

private:
    std::shared_ptr<Hub> hub_;
};

}  // namespace ludo::server::realtime

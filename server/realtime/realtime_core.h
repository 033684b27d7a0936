// The realtime room and chat service without a network: sessions, applications, the lobby, rooms,
// events, chat presence and private messages, and the abuse limits. A transport feeds it
// connections, bytes and disconnects and carries out what it asks through CoreOutput. One thread
// only; time comes in as a parameter (seconds on any monotonic scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/net/protocol.h"

namespace ludo::server::realtime {

// Our handle for a connection: slot index + 1 in the low half, slot generation in the high half,
// 0 = none. A transport stores it with its connection (ENet: in peer->data); a stale one is
// recognised and ignored, never dereferenced.
struct SessionId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(SessionId, SessionId) = default;
    friend auto operator<=>(SessionId, SessionId) = default;
};

struct RealtimeLimits {
    std::size_t maxSessions = 12000;
    std::size_t maxConnectionsPerAddress = 64;
    std::size_t maxApplications = 64;     // live (service, application, version) worlds
    std::size_t maxApplicationsPerAddress = 8;  // live worlds opened from one address
    std::size_t maxRoomsPerApplication = 10000;
    double helloTimeoutSeconds = 5;     // a new connection must authenticate within this
    // Connections whose hello has not been accepted yet (the ENet transport counts them from the
    // first CONNECT datagram, before ENet reports a connection).
    std::size_t maxHandshakesPerAddress = 32;
    std::size_t maxHandshakes = 4096;
    double handshakeTimeoutSeconds = 3;  // ENet's give-up time for a peer still in its handshake
    double sessionTimeoutSeconds = 15;  // silence after which a session is dropped
    double messagesPerSecond = 50;      // sustained per-connection rate
    double burstMessages = 100;
    int floodDropsToDisconnect = 200;   // rate-limit drops within floodWindowSeconds
    double floodWindowSeconds = 10;
    int malformedToDisconnect = 10;     // malformed messages before the connection is closed
    std::size_t maxFriends = 512;
};

class CoreOutput {
public:
    virtual ~CoreOutput() = default;
    // Queue one reliable message for the session.
    virtual void send(SessionId session, std::vector<std::uint8_t> bytes) = 0;
    // The same message for each of the sessions (a transport may share one buffer between them).
    virtual void sendToEach(std::span<const SessionId> sessions, const std::vector<std::uint8_t>& bytes) {
        for (SessionId session : sessions) send(session, bytes);
    }
    // Close the connection once what was queued has gone. The core has already forgotten the
    // session; a later disconnect report for it is ignored.
    virtual void close(SessionId session) = 0;
};

struct CoreOptions {
    std::string sharedSecret;  // token key; an empty secret refuses every connection
    RealtimeLimits limits;
    std::function<std::int64_t()> unixClock;  // token expiry; default: the system clock
    std::uint64_t seed = 1;                   // generated room names
};

class RealtimeCore {
public:
    RealtimeCore(CoreOptions options, CoreOutput& output, Log& log);
    ~RealtimeCore();
    RealtimeCore(const RealtimeCore&) = delete;
    RealtimeCore& operator=(const RealtimeCore&) = delete;

    // A transport connection arrived from address (text form, used for the per-address cap).
    // Always answers a session; over the server's or the address's cap it has already been sent
    // Closing with the reason and asked to close.
    SessionId accept(std::string_view address, double now);
    // One message from the session; anything wrong with it is dropped with one log line.
    void receive(SessionId session, const std::uint8_t* data, std::size_t size, double now);
    // The transport lost the connection (peer closed or timed out).
    void disconnected(SessionId session, double now);
    // Timeouts and batched lobby updates; call at least a few times a second.
    void tick(double now);

    std::size_t sessionCount() const { return sessions_.liveCount(); }
    std::size_t roomCount() const;
    std::size_t applicationCount() const { return apps_.size(); }
    // The session is live and its hello was accepted.
    bool authenticated(SessionId session) const;

private:
    struct Session;
    struct Room;
    struct App;

    Session* find(SessionId id);
    const Session* find(SessionId id) const;
    void leaveApplication(Session& s);
    void closeSession(Session& s, net::CloseReason reason, std::string_view message);
    void dropSession(Session& s);
    void send(Session& s, const net::ServerMessage& message);
    void fail(Session& s, net::Operation op, net::ErrorCode code, std::string_view message);
    void dropMessage(Session& s, std::string_view reason);
    bool admit(Session& s, double now);

    void onHello(Session& s, net::Hello& m);
    void onRoomMessage(Session& s, net::ClientMessage& m);
    void onChatMessage(Session& s, net::ClientMessage& m);

    void joinLobby(Session& s);
    void leaveLobby(Session& s);
    void createRoom(Session& s, net::CreateRoom& m);
    void joinRoom(Session& s, const std::string& name);
    void joinRandomRoom(Session& s, const net::JoinRandomRoom& m);
    void enterRoom(Session& s, Room& room, bool created);
    void leaveRoom(Session& s, bool notifyLeaver);
    void updateRoom(Session& s, net::UpdateRoom& m);
    void raiseEvent(Session& s, net::RaiseEvent& m);
    void markListed(App& app, const Room& room);
    void sendLobbyUpdates(App& app);
    static std::vector<net::RoomList> paginate(std::vector<net::RoomListEntry> entries);
    net::RoomListEntry listEntry(const Room& room) const;

    void chatDisconnect(Session& s);
    void publishStatus(App& app, const std::string& userId);

    CoreOptions options_;
    CoreOutput& output_;
    Log& log_;
    Random random_;
    // A dropped session stays in memory until its slot is reused: handlers that dropped it may
    // still be unwinding with a reference to it.
    SlotTable<std::unique_ptr<Session>> sessions_;
    std::unordered_map<std::string, std::size_t> perAddress_;
    std::unordered_map<std::string, std::unique_ptr<App>> apps_;
    std::unordered_map<std::string, std::size_t> appsByAddress_;  // live worlds each address opened
    double lastSweep_ = -1e300;
    // When each session may next be due for a timeout, earliest first (a heap): the sweep visits
    // only those, not every session. An entry is looked at again when it comes up, since a
    // message since then moves the session's real deadline later; stale ids are skipped.
    struct Deadline {
        double at;
        std::uint64_t session;
        bool operator>(const Deadline& o) const { return at > o.at; }
    };
    std::vector<Deadline> deadlines_;
    void watchDeadline(double at, SessionId id);
    double now_ = 0;
};

}  // namespace ludo::server::realtime

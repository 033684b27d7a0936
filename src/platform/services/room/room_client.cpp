/*
 * Runs the client side of a room connection as a state machine. Requests that change the state
 * check state_, send a message and move to a waiting value such as Joining; true means only that
 * the message was handed over, and the outcome comes later. service() lets pump_ drive
 * connection_, which leads to handle() for messages and ended() for a lost connection. Both update
 * state_, room_, listed_ and localActor_ before they notify, so a callback sees the new state and
 * may start the next request. Callbacks may also disconnect, so room_ has to be checked again
 * after a notify.
 */
#include "platform/services/room/room_client.h"

#include <algorithm>

namespace ludo {

using namespace ludo::net;

// Tries the number, then the text; what is left must be the bool, and std::get would throw for any
// other alternative. An int 7 gives "7", a bool true gives "True" with a capital letter.
std::string propertyText(const PropertyValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* t = std::get_if<std::string>(&value)) return *t;
    return std::get<bool>(value) ? "True" : "False";
}

// The pointer leads into the given map, so it lasts only as long as that entry does; null means
// the key is absent.
const PropertyValue* findProperty(const RoomProperties& properties, const std::string& key) {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

// There is no default case, so a compiler can warn when a new cause lacks a text; "unknown" covers
// values outside the enum.
const char* describe(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None: return "none";
        case DisconnectCause::ClientRequest: return "disconnected by the client";
        case DisconnectCause::CannotConnect: return "cannot connect to the server";
        case DisconnectCause::ClientTimeout: return "the server stopped answering";
        case DisconnectCause::ServerTimeout: return "the server timed the connection out";
        case DisconnectCause::ClosedByServer: return "closed by the server";
        case DisconnectCause::InvalidAuthentication: return "authentication refused";
        case DisconnectCause::AuthenticationExpired: return "authentication token expired";
        case DisconnectCause::ServerFull: return "server full";
        case DisconnectCause::ProtocolError: return "protocol error";
    }
    return "unknown";
}

// Works in two steps: how the connection ended decides first, and the server's close reason counts
// only for ServerClosed. A lost connection whose reason happens to be ServerFull still gives
// ClientTimeout, while ServerClosed with ServerFull gives ServerFull.
DisconnectCause toDisconnectCause(ConnectionEnd end, CloseReason reason) {
    switch (end) {
        case ConnectionEnd::ClientRequest: return DisconnectCause::ClientRequest;
        case ConnectionEnd::CannotConnect: return DisconnectCause::CannotConnect;
        case ConnectionEnd::ClientTimeout:
        // A connection lost midway is reported like a server that stopped answering.
        case ConnectionEnd::Lost: return DisconnectCause::ClientTimeout;
        case ConnectionEnd::ServerClosed: break;
    }
    switch (reason) {
        case CloseReason::InvalidAuthentication: return DisconnectCause::InvalidAuthentication;
        case CloseReason::AuthenticationExpired: return DisconnectCause::AuthenticationExpired;
        case CloseReason::ServerFull:
        // Both limits reach the game as one cause, so it cannot tell a full server from too many
        // connections from one address.
        case CloseReason::TooManyFromAddress: return DisconnectCause::ServerFull;
        case CloseReason::Timeout: return DisconnectCause::ServerTimeout;
        case CloseReason::ProtocolMismatch:
        case CloseReason::ProtocolError: return DisconnectCause::ProtocolError;
        // Reasons without a cause of their own end up here, including ones added later.
        default: return DisconnectCause::ClosedByServer;
    }
}

namespace {

// The master and local flags are not in the entry; they are worked out by comparing actor numbers.
// They are a snapshot, so isMaster has to be refreshed when the master changes, as the PlayerLeft
// branch does.
Player toPlayer(const PlayerEntry& p, int master, int local) {
    return Player{p.actor, p.nickname, p.userId, p.actor == master, p.actor == local};
}

RoomInfo toInfo(const RoomListEntry& e) {
    return RoomInfo{e.name, e.playerCount, e.maxPlayers, e.open, e.removed, e.lobbyProperties};
}

}  // namespace

RoomClient::RoomClient(TransportFactory transport, std::function<double()> clock, Log& log,
                       ConnectionTimings timings)
    : clock_(std::move(clock)),
      log_(log),
      connection_(std::move(transport), log, timings) {}

// Closes the connection without going through ended() or queuing anything, so no onRoomLeft or
// onDisconnected is raised from here.
RoomClient::~RoomClient() { connection_.close(); }

// The two false results differ. If the client is not Disconnected, nothing happens and no callback
// follows; if opening fails, onDisconnected with CannotConnect follows from the pump. On success
// the state stays Connecting until service() reports the connection as up. The user id, auth
// parameters and nickname are copied into the hello here, so they must be set beforehand to be
// part of it.
bool RoomClient::connect(const RoomServiceSettings& settings, const std::string& appVersion) {
    if (state_ != ClientState::Disconnected) return false;
    Hello hello;
    hello.service = ServiceKind::Room;
    hello.applicationId = settings.applicationId;
    hello.appVersion = appVersion;
    hello.userId = auth_.userId;
    for (const auto& kv : auth_.parameters) hello.authParameters.push_back(kv);
    hello.nickname = nickname_;
    std::string error;
    if (!connection_.open(Endpoint{settings.server, settings.port, settings.localAddress}, std::move(hello), clock_(), error)) {
        log_.warning("room service: cannot connect: " + error);
        // Deferred so that onDisconnected does not run inside connect(), where the caller has not
        // yet seen the result.
        pump_.defer([this] { ended(DisconnectCause::CannotConnect); });
        return false;
    }
    state_ = ClientState::Connecting;
    pump_.newEpoch();
    return true;
}

// Does the same clearing as ended(), but splits it: the state is reset now and the listeners are
// told later. Does nothing when already Disconnected, so a second call queues no second
// onDisconnected.
void RoomClient::disconnect() {
    if (state_ == ClientState::Disconnected) return;
    connection_.close();
    pump_.newEpoch();
    // The state goes now (a reconnect may follow at once); the callbacks on the next service.
    bool wasInRoom = room_.has_value();
    // wasInRoom has to be taken before this reset, since the deferred callbacks can no longer tell
    // from room_ whether there was a room to leave.
    room_.reset();
    listed_.clear();
    localActor_ = 0;
    state_ = ClientState::Disconnected;
    pump_.defer([this, wasInRoom] {
        if (wasInRoom) notify([](RoomCallbacks& c) { if (c.onRoomLeft) c.onRoomLeft(); });
        notify([](RoomCallbacks& c) { if (c.onDisconnected) c.onDisconnected(DisconnectCause::ClientRequest); });
    });
}

bool RoomClient::send(const ClientMessage& message) { return connection_.send(message, clock_()); }

void RoomClient::setNickName(const std::string& nickname) {
    // The name is cut to the first kMaxNameBytes bytes and kept even while offline, so the next
    // connect() sends it in its hello; an open connection is told at once.
    nickname_ = nickname.substr(0, kMaxNameBytes);
    if (isConnected()) send(SetNickname{nickname_});
}

bool RoomClient::joinLobby() {
    // Stricter than the room calls, which test atMaster(): a second joinLobby() while JoiningLobby
    // or InLobby is refused.
    if (state_ != ClientState::ConnectedToMaster) return false;
    // The state moves only after a successful send; otherwise the client would wait in
    // JoiningLobby for an answer to a message that never went out.
    if (!send(JoinLobby{})) return false;
    state_ = ClientState::JoiningLobby;
    return true;
}

// Returns copies of what the lobby has reported so far. The list is empty after entering a room,
// after a disconnect and right after joining the lobby, until the first RoomList arrives.
std::vector<RoomInfo> RoomClient::roomList() const {
    std::vector<RoomInfo> list;
    list.reserve(listed_.size());
    for (const auto& [name, info] : listed_) list.push_back(info);
    return list;
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
    if (!atMaster()) return false;
    CreateRoom m;
    m.name = name;
    m.maxPlayers = options.maxPlayers;
    m.visible = options.visible;
    m.open = options.open;
    m.properties = options.properties;
    m.lobbyKeys = options.lobbyKeys;
    std::string why;
    // Checked here so that a bad request costs no round trip. validProperties comes last in the
    // chain, so when a name, player count or key count is at fault it has not run, why is still
    // empty and the log says "bad options".
    if (name.size() > kMaxNameBytes || m.maxPlayers < 0 || m.maxPlayers > kMaxPlayersPerRoom ||
        m.lobbyKeys.size() > kMaxLobbyKeys || !validProperties(m.properties, why)) {
        log_.warning("room service: create room refused locally: " + (why.empty() ? std::string("bad options") : why));
        return false;
    }
    if (!send(m)) return false;
    // Remembered so that a refusal can go back to where the client was: a create from InLobby that
    // fails returns to InLobby, not to ConnectedToMaster. joinRoom and joinRandomRoom do the same.
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::joinRoom(const std::string& name) {
    // An empty name is refused here, whereas createRoom lets one through to the server.
    if (!atMaster() || name.empty() || name.size() > kMaxNameBytes) return false;
    if (!send(JoinRoom{name})) return false;
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::joinRandomRoom(const RoomProperties& expected, int maxPlayers) {
    std::string why;
    // Zero is accepted for maxPlayers, and so is an empty expected map if validProperties allows
    // it; unlike createRoom, a local refusal is not logged.
    if (!atMaster() || maxPlayers < 0 || maxPlayers > kMaxPlayersPerRoom || !validProperties(expected, why)) return false;
    if (!send(JoinRandomRoom{expected, maxPlayers})) return false;
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::leaveRoom() {
    if (state_ != ClientState::InRoom) return false;
    if (!send(LeaveRoom{})) return false;
    // room_ stays filled while Leaving and is cleared when RoomLeft arrives. Calls that need
    // InRoom are already refused in the meantime.
    state_ = ClientState::Leaving;
    return true;
}

// Only sends the request: room_ keeps its old values until a RoomUpdated message brings the new
// ones, and a refusal arrives as onSetPropertiesFailed. Code that reads the property straight
// after this call still sees the old value.
bool RoomClient::setRoomProperties(const RoomProperties& properties, const RoomProperties& expected) {
    std::string why;
    if (state_ != ClientState::InRoom || !validProperties(properties, why) || !validProperties(expected, why)) return false;
    // The four flags are two pairs, for open and for visible, and the first of each pair says
    // whether the second applies. Here both are off, so the two true values are fillers;
    // setRoomOpen and setRoomVisible each switch on one pair.
    return send(UpdateRoom{properties, false, true, false, true, expected});
}

bool RoomClient::setRoomOpen(bool open) {
    if (state_ != ClientState::InRoom) return false;
    return send(UpdateRoom{{}, true, open, false, true, {}});
}

bool RoomClient::setRoomVisible(bool visible) {
    if (state_ != ClientState::InRoom) return false;
    return send(UpdateRoom{{}, false, true, true, visible, {}});
}

// Null outside a room, and also when the player list has no entry for the local actor. The pointer
// leads into room_, so it must not be kept across a service() or disconnect() that may remove the
// entry.
const Player* RoomClient::localPlayer() const {
    if (!room_) return nullptr;
    auto it = room_->players.find(localActor_);
    return it == room_->players.end() ? nullptr : &it->second;
}

// Compares actor numbers directly, so it does not depend on the isMaster flags kept in the
// players.
bool RoomClient::isMaster() const { return room_ && room_->masterActor == localActor_; }

std::vector<Player> RoomClient::otherPlayers() const {
    std::vector<Player> others;
    if (!room_) return others;
    for (const auto& [actor, player] : room_->players)
        if (actor != localActor_) others.push_back(player);
    return others;
}

bool RoomClient::raiseEvent(std::uint8_t code, const EventContent& content) {
    if (state_ != ClientState::InRoom) return false;
    // Only text content has a size limit to check here; the bound is in bytes, and a text of
    // exactly kMaxEventTextBytes still passes.
    if (const auto* text = std::get_if<std::string>(&content); text && text->size() > kMaxEventTextBytes) return false;
    return send(RaiseEvent{code, content});
}

ListenerToken RoomClient::addEventHandler(RoomEventHandler handler) { return handlers_.connect(std::move(handler)); }
ListenerToken RoomClient::addCallbacks(RoomCallbacks callbacks) { return callbacks_.connect(std::move(callbacks)); }

// Passes on keepAlive_ and the current clock, the same clock that send() and service() use, so the
// connection measures the pause on one time line.
void RoomClient::onApplicationPause(bool paused) { connection_.setPaused(paused, keepAlive_, clock_()); }

// The end of a connection as the pump reports it. Listeners hear onRoomLeft before onDisconnected,
// and the first only if there was a room. The state is Disconnected before either runs, so a
// listener may call connect() from its callback.
void RoomClient::ended(DisconnectCause cause) {
    bool wasInRoom = room_.has_value();
    room_.reset();
    listed_.clear();
    localActor_ = 0;
    state_ = ClientState::Disconnected;
    if (wasInRoom) notify([](RoomCallbacks& c) { if (c.onRoomLeft) c.onRoomLeft(); });
    notify([&](RoomCallbacks& c) { if (c.onDisconnected) c.onDisconnected(cause); });
}

void RoomClient::service() {
    pump_.service(
        connection_, clock_(),
        [this] {
            // Set before notifying, because a listener that calls joinLobby() from
            // onConnectedToMaster would otherwise be refused.
            state_ = ClientState::ConnectedToMaster;
            notify([](RoomCallbacks& c) { if (c.onConnectedToMaster) c.onConnectedToMaster(); });
        },
        [this](ServerMessage& message) { handle(message); }, [this](DisconnectCause cause) { ended(cause); });
}

void RoomClient::handle(ServerMessage& message) {
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, LobbyJoined>) {
                state_ = ClientState::InLobby;
                listed_.clear();
                notify([](RoomCallbacks& c) { if (c.onLobbyJoined) c.onLobbyJoined(); });
            } else if constexpr (std::is_same_v<T, RoomList>) {
                // A replacing message is a full list; otherwise it holds only changes. With A and
                // B listed, a change that removes A and adds C leaves B and C, and listeners get
                // the entries A, marked removed, and C. When a name occurs twice in one message,
                // the later entry wins.
                if (m.replace) listed_.clear();
                std::vector<RoomInfo> changed;
                for (const auto& entry : m.rooms) {
                    RoomInfo info = toInfo(entry);
                    if (info.removed)
                        listed_.erase(info.name);
                    else
                        listed_[info.name] = info;
                    changed.push_back(std::move(info));
                }
                notify([&](RoomCallbacks& c) { if (c.onRoomListChanged) c.onRoomListChanged(changed); });
            } else if constexpr (std::is_same_v<T, RoomJoined>) {
                // Built completely before it goes into room_, and localActor_ is set with it, so
                // localPlayer() and isMaster() work in the first callback.
                Room room;
                room.name = m.name;
                room.maxPlayers = m.maxPlayers;
                room.open = m.open;
                room.visible = m.visible;
                room.properties = m.properties;
                room.lobbyKeys = m.lobbyKeys;
                room.masterActor = m.masterActor;
                for (const auto& p : m.players) room.players[p.actor] = toPlayer(p, m.masterActor, m.localActor);
                localActor_ = m.localActor;
                room_ = std::move(room);
                listed_.clear();  // the lobby is left on entering a room
                state_ = ClientState::InRoom;
                // The creator gets both callbacks, onRoomCreated first; a player who joins gets
                // only onRoomJoined.
                if (m.created) notify([](RoomCallbacks& c) { if (c.onRoomCreated) c.onRoomCreated(); });
                notify([](RoomCallbacks& c) { if (c.onRoomJoined) c.onRoomJoined(); });
            } else if constexpr (std::is_same_v<T, OperationFailed>) {
                const int code = m.code;
                const std::string text = m.message;
                // Only a pending join is undone: a refusal that arrives in any other state leaves
                // state_ alone.
                auto restore = [&] { if (state_ == ClientState::Joining) state_ = stateBeforeJoin_; };
                switch (m.operation) {
                    case Operation::CreateRoom:
                        restore();
                        notify([&](RoomCallbacks& c) { if (c.onCreateFailed) c.onCreateFailed(code, text); });
                        break;
                    case Operation::JoinRoom:
                        restore();
                        notify([&](RoomCallbacks& c) { if (c.onJoinFailed) c.onJoinFailed(code, text); });
                        break;
                    case Operation::JoinRandomRoom:
                        restore();
                        notify([&](RoomCallbacks& c) { if (c.onJoinRandomFailed) c.onJoinRandomFailed(code, text); });
                        break;
                    case Operation::UpdateRoom:
                        // An update never changed the state or the local room, so there is nothing
                        // to restore.
                        log_.warning("room service: room update refused: " + text);
                        notify([&](RoomCallbacks& c) { if (c.onSetPropertiesFailed) c.onSetPropertiesFailed(code, text); });
                        break;
                    default:
                        // A refused leave means the client is still in the room, and room_ was
                        // kept for that case.
                        if (m.operation == Operation::LeaveRoom && state_ == ClientState::Leaving) state_ = ClientState::InRoom;
                        log_.warning("room service: operation failed: " + text);
                        break;
                }
            } else if constexpr (std::is_same_v<T, RoomLeft>) {
                // Leaving leads back to ConnectedToMaster even if the client was in the lobby
                // before the room, so the lobby has to be joined again. A listener may disconnect
                // in onRoomLeft; the state test below then keeps onConnectedToMaster from being
                // announced on a closed connection.
                room_.reset();
                localActor_ = 0;
                state_ = ClientState::ConnectedToMaster;
                notify([](RoomCallbacks& c) { if (c.onRoomLeft) c.onRoomLeft(); });
                // Back on the master server, for every listener, even if one already moved on.
                if (state_ != ClientState::Disconnected)
                    notify([](RoomCallbacks& c) { if (c.onConnectedToMaster) c.onConnectedToMaster(); });
            } else if constexpr (std::is_same_v<T, PlayerEntered>) {
                // Room messages without a room are dropped, as in the branches below.
                if (!room_) return;
                Player player = toPlayer(m.player, room_->masterActor, localActor_);
                // An actor number that is already present is overwritten, not added twice.
                room_->players[player.actorNumber] = player;
                notify([&](RoomCallbacks& c) { if (c.onPlayerEntered) c.onPlayerEntered(player); });
            } else if constexpr (std::is_same_v<T, PlayerLeft>) {
                if (!room_) return;
                auto it = room_->players.find(m.actor);
                if (it == room_->players.end()) return;
                // Copied out because erase() destroys the entry, and listeners still need to know
                // who left.
                Player gone = it->second;
                room_->players.erase(it);
                // Compared before masterActor is overwritten. If master 1 leaves and the message
                // names 2, this is true, player 2 gets its flag and onMasterSwitched follows
                // onPlayerLeft; if 3 leaves and 1 stays master, only onPlayerLeft runs.
                bool switched = m.masterActor != room_->masterActor;
                room_->masterActor = m.masterActor;
                for (auto& [actor, p] : room_->players) p.isMaster = actor == m.masterActor;
                notify([&](RoomCallbacks& c) { if (c.onPlayerLeft) c.onPlayerLeft(gone); });
                // A listener of onPlayerLeft may have called disconnect(), which empties room_,
                // hence the second check.
                if (switched && room_) {
                    auto master = room_->players.find(m.masterActor);
                    if (master != room_->players.end()) {
                        Player newMaster = master->second;
                        notify([&](RoomCallbacks& c) { if (c.onMasterSwitched) c.onMasterSwitched(newMaster); });
                    }
                }
            } else if constexpr (std::is_same_v<T, RoomUpdated>) {
                if (!room_) return;
                // Merges by key: properties not named in the message keep their values. open and
                // visible are always taken over, but listeners are given only the changed
                // properties.
                for (auto& [key, value] : m.changed) room_->properties[key] = value;
                room_->open = m.open;
                room_->visible = m.visible;
                const RoomProperties changed = m.changed;
                notify([&](RoomCallbacks& c) { if (c.onRoomPropertiesChanged) c.onRoomPropertiesChanged(changed); });
            } else if constexpr (std::is_same_v<T, EventDelivery>) {
                if (!room_) return;
                const std::uint8_t code = m.code;
                const int sender = m.sender;
                const EventContent content = m.content;
                // Handlers take the sender last, after the content, and an empty handler is
                // skipped. Events go through handlers_, separate from the listeners in callbacks_.
                handlers_.dispatch([&](RoomEventHandler& h) { if (h) h(code, content, sender); });
            } else {
                // chat messages and the like never reach a room connection
            }
        },
        message);
}

// The connection timings are not passed, so the default of the constructor applies. The clock is
// the single time source for the client and has to be callable for as long as it lives.
std::unique_ptr<RoomService> makeEnetRoomService(std::function<double()> clock, Log& log) {
    return std::make_unique<RoomClient>(enetTransportFactory(), std::move(clock), log);
}

}  // namespace ludo

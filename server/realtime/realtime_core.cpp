// The realtime service's rules. Index: sessions and limits · authentication · lobby · rooms ·
// events · chat.
#include "server/realtime/realtime_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

#include "server/auth/auth_token.h"

namespace ludo::server::realtime {

using namespace ludo::net;

// Owned by App::rooms through a unique_ptr, so its address stays put while App::byAge and
// Session::room hold plain pointers to it. createRoom puts the creator in at once and leaveRoom
// erases the room with its last player, so no empty room survives a message.
struct RealtimeCore::Room {
    std::string name;
    std::uint64_t age = 0;  // creation order: join random fills the oldest room first
    int maxPlayers = 0;
    bool open = true;
    bool visible = true;
    Properties properties;
    std::vector<std::string> lobbyKeys;
    // Numbers are handed out once per room and not reused after a player leaves, which keeps the
    // players list sorted by appending. Counting starts at 1 because 0 means nobody, both in
    // master and in Session::actor.
    int nextActor = 1;
    int master = 0;
    // By actor number, ascending: actors only grow within a room, so a join appends. At most 16,
    // walked on every event: a flat list, not a tree.
    std::vector<std::pair<int, SessionId>> players;

    // A maxPlayers of 0 stands for no limit of the room's own, so kMaxPlayersPerRoom applies.
    // Listings and RoomJoined still report the raw 0.
    int capacity() const { return maxPlayers > 0 ? maxPlayers : kMaxPlayersPerRoom; }
    bool full() const { return static_cast<int>(players.size()) >= capacity(); }
};

// One world of sessions that can meet, owned by apps_ under the key built in onHello. Sessions
// point to it directly, so it may only be erased once its session count has reached zero. The kind
// decides whether the room half or the chat half is in use.
struct RealtimeCore::App {
    std::string key;
    std::string openedBy;      // the address whose hello made it (the per-address bound)
    std::size_t sessions = 0;  // it ends with its last session
    ServiceKind kind = ServiceKind::Room;
    // rooms
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    // Walks from the oldest room to the newest. The pointers refer into rooms, so both maps must
    // gain and lose a room together.
    std::map<std::uint64_t, Room*> byAge;
    std::uint64_t nextAge = 1;
    std::set<SessionId> lobby;
    // Holds names rather than pointers because a room may be gone by the time the tick reports it.
    // Being a set, it folds several changes to one room into a single entry.
    std::set<std::string> listChanges;  // room names whose listing changed since the last tick
    // chat
    struct Status {
        int status = 0;
        std::string message;
    };
    // The one online session of a user id. onHello closes the earlier session when the same user
    // signs in again.
    std::unordered_map<std::string, SessionId> users;
    std::unordered_map<std::string, Status> statuses;
    // A user can be watched while offline or before ever signing in, so a key here says nothing
    // about presence. Session::friends holds the same relation from the watcher's side.
    std::unordered_map<std::string, std::set<SessionId>> watchers;  // user -> who asked for it
};

// State of one connection, from accept until dropSession. The app, room and actor fields change
// together with the containers of App and Room that name this session, so leave through leaveRoom,
// leaveLobby or dropSession instead of clearing a field alone.
struct RealtimeCore::Session {
    bool live = false;
    SessionId id;
    std::string address;
    bool authenticated = false;
    // Has no meaning until the hello is accepted; a null app is what tells that no service has
    // been entered yet.
    ServiceKind kind = ServiceKind::Room;
    App* app = nullptr;
    std::string userId;
    std::string nickname;
    double connectedAt = 0;
    double lastReceived = 0;
    // rate limit: a token bucket, and the drops counted in the current window
    double tokens = 0;
    double lastRefill = 0;
    int drops = 0;
    double dropWindowStart = 0;
    // Counted over the whole life of the session and not reset by good messages, unlike drops,
    // which restarts with its window.
    int malformed = 0;
    // room state
    bool inLobby = false;
    Room* room = nullptr;
    int actor = 0;
    // chat state
    std::set<std::string> channels;
    // Lets chatDisconnect find this session's entries in App::watchers without walking the whole
    // map.
    std::set<std::string> friends;
};

namespace {

std::int64_t systemUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns a pointer into the message, or null when the key is absent. A key that is present with
// an empty value still gives a pointer, so callers that need content must test for that too.
const std::string* findParameter(const Hello& m, std::string_view key) {
    for (const auto& [k, v] : m.authParameters)
        if (k == key) return &v;
    return nullptr;
}

// Checks only the keys' lengths, in bytes. A key that names no property passes, and listEntry
// skips it until such a property is set. An empty list is valid.
bool validKeyList(const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        if (k.empty() || k.size() > kMaxPropertyKeyBytes) return false;
    return true;
}

}  // namespace

// The seed is read from the options_ member because the parameter has already been moved from.
// This relies on options_ being declared before random_, since members are initialized in
// declaration order.
RealtimeCore::RealtimeCore(CoreOptions options, CoreOutput& output, Log& log)
    : options_(std::move(options)), output_(output), log_(log), random_(options_.seed) {
    // onHello calls the clock without testing it, so it must be set here. Token expiry needs wall
    // time, while the now values passed in are only compared with each other.
    if (!options_.unixClock) options_.unixClock = systemUnixSeconds;
}

// Defaulted here and not in the header because destroying the owned sessions and worlds needs
// their complete types, which are defined in this file.
RealtimeCore::~RealtimeCore() = default;

std::size_t RealtimeCore::roomCount() const {
    std::size_t n = 0;
    for (const auto& [key, app] : apps_) n += app->rooms.size();
    return n;
}

// ------------------------------------------------------------------ sessions and limits

namespace {

// The slot's generation goes in the upper 32 bits and its index plus one in the lower 32. Index 4
// with generation 2 becomes 0x0000000200000005. The added one keeps the lower half from being
// zero, even for slot 0.
SessionId toSessionId(SlotId slot) {
    return SessionId{(std::uint64_t(slot.generation) << 32) | (std::uint64_t(slot.index) + 1)};
}

// Reverses toSessionId: 0x0000000200000005 gives index 4, generation 2. A zero lower half was
// never handed out, and is caught first because subtracting one would wrap to 0xffffffff.
SlotId toSlotId(SessionId id) {
    const std::uint64_t index = id.value & 0xffffffffu;
    if (index == 0) return {};
    return SlotId{static_cast<std::uint32_t>(index - 1), static_cast<std::uint32_t>(id.value >> 32)};
}

}  // namespace

// Null when the id has no session. Rooms, lobbies and watcher sets store ids and look them up here
// at the moment of use, testing the result, rather than keeping Session pointers.
const RealtimeCore::Session* RealtimeCore::find(SessionId id) const {
    const auto* slot = sessions_.find(toSlotId(id));
    return slot ? slot->get() : nullptr;
}

RealtimeCore::Session* RealtimeCore::find(SessionId id) {
    return const_cast<Session*>(std::as_const(*this).find(id));
}

bool RealtimeCore::authenticated(SessionId id) const {
    const Session* s = find(id);
    return s && s->authenticated;
}

// The returned id may belong to a connection that was already refused. In that case the output has
// received the Closing message and the close call before this returns.
SessionId RealtimeCore::accept(std::string_view address, double now) {
    now_ = now;
    // A refused connection still gets a slot for the moment it takes to tell it why; the slot is
    // free again before accept returns.
    const bool full = sessions_.liveCount() >= options_.limits.maxSessions;
    // Fullness was measured before this insert so that the newcomer does not count itself. With
    // maxSessions at 100 the 100th connection finds 99 live and gets in, and the 101st is refused.
    const SlotId slot = sessions_.insert(std::make_unique<Session>());
    Session& s = **sessions_.find(slot);
    s.live = true;
    s.id = toSessionId(slot);
    s.address = address;
    s.connectedAt = s.lastReceived = s.lastRefill = s.dropWindowStart = now;
    // The bucket starts full, so a client may send its opening burst without waiting for a refill.
    s.tokens = options_.limits.burstMessages;
    // Arms the session's first deadline at whichever timeout comes sooner. Tick arms the next one
    // when this one comes up and the session is still in time.
    watchDeadline(now + std::min(options_.limits.helloTimeoutSeconds, options_.limits.sessionTimeoutSeconds), s.id);
    // Counted before either refusal because dropSession takes one off for any session it ends,
    // refused ones included. With a limit of 8, the ninth connection brings the count to 9 and is
    // turned away.
    const bool addressFull = ++perAddress_[s.address] > options_.limits.maxConnectionsPerAddress;
    if (full) {
        log_.warning("realtime: refused a connection from " + s.address + ": server full");
        // The id is copied first because closeSession ends the session, and s must not be read
        // afterwards.
        SessionId id = s.id;
        closeSession(s, CloseReason::ServerFull, "server full");
        return id;
    }
    if (addressFull) {
        SessionId id = s.id;
        closeSession(s, CloseReason::TooManyFromAddress, "too many connections from this address");
        return id;
    }
    return s.id;
}

// The connection is already gone, so this skips the Closing message and the output's close call
// and only cleans up. An unknown id is ignored.
void RealtimeCore::disconnected(SessionId id, double now) {
    now_ = now;
    if (Session* s = find(id)) dropSession(*s);
}

// An empty encoding means failure: the message is logged and skipped, and the session goes on
// without it.
void RealtimeCore::send(Session& s, const ServerMessage& message) {
    std::string error;
    auto bytes = encode(message, &error);
    if (bytes.empty()) {
        log_.error("realtime: cannot encode a message for session " + std::to_string(s.id.value) + ": " + error);
        return;
    }
    output_.send(s.id, std::move(bytes));
}

// Refuses a single operation and leaves the session open. The operation is echoed so the client
// can tell which request failed.
void RealtimeCore::fail(Session& s, Operation op, ErrorCode code, std::string_view message) {
    send(s, OperationFailed{op, static_cast<std::int32_t>(code), std::string(message)});
}

// May close the session, so a caller must return without touching s again. With
// malformedToDisconnect at 5, the fifth dropped message closes it. Messages that decode well but
// belong to the other service count as well.
void RealtimeCore::dropMessage(Session& s, std::string_view reason) {
    log_.warning("realtime: dropped a message from " + s.address + " (session " +
                 std::to_string(s.id.value) + "): " + std::string(reason));
    if (++s.malformed >= options_.limits.malformedToDisconnect)
        closeSession(s, CloseReason::ProtocolError, "too many malformed messages");
}

// The order matters: Closing has to go out while the session still exists, and the output is told
// to close only after the state is cleaned up. A disconnected call arriving from inside close then
// finds nothing left to undo.
void RealtimeCore::closeSession(Session& s, CloseReason reason, std::string_view message) {
    SessionId id = s.id;
    send(s, Closing{reason, std::string(message)});
    dropSession(s);
    output_.close(id);
}

// All ways for a session to end meet here. The live test turns a second call into a no-op, so
// counters go down once. Room, lobby and chat cleanup read s.app and must run before
// leaveApplication, which clears it and may destroy the world.
void RealtimeCore::dropSession(Session& s) {
    if (!s.live) return;
    if (s.app && s.kind == ServiceKind::Room) {
        // The others in the room get PlayerLeft, but the leaver gets no RoomLeft because its
        // session is ending.
        if (s.room) leaveRoom(s, false);
        leaveLobby(s);
    }
    if (s.app && s.kind == ServiceKind::Chat) chatDisconnect(s);
    if (s.app) leaveApplication(s);
    if (auto it = perAddress_.find(s.address); it != perAddress_.end() && --it->second == 0)
        perAddress_.erase(it);
    s.live = false;
    s.app = nullptr;
    s.room = nullptr;
    sessions_.retire(toSlotId(s.id));
}

// Token bucket per connection: over the rate a message is dropped; a sustained flood closes it.
bool RealtimeCore::admit(Session& s, double now) {
    const auto& limits = options_.limits;
    // Refills by elapsed time and caps at the burst size, so a long silence earns no more than one
    // burst. At 20 messages per second, an empty bucket holds 2 tokens after 0.1 seconds.
    s.tokens = std::min(limits.burstMessages, s.tokens + (now - s.lastRefill) * limits.messagesPerSecond);
    s.lastRefill = now;
    if (s.tokens >= 1) {
        s.tokens -= 1;
        return true;
    }
    // The window is checked only when a message is dropped, so a quiet spell ends it late but
    // without effect. Restarting it also re-enables the warning below, which is logged for the
    // first drop of a window only.
    if (now - s.dropWindowStart > limits.floodWindowSeconds) {
        s.dropWindowStart = now;
        s.drops = 0;
    }
    if (s.drops++ == 0)
        log_.warning("realtime: rate limit reached by " + s.address + " (session " +
                     std::to_string(s.id.value) + "); dropping messages");
    // The session may be gone after this, and the false result makes receive return without using
    // it.
    if (s.drops >= limits.floodDropsToDisconnect) closeSession(s, CloseReason::Flood, "message flood");
    return false;
}

void RealtimeCore::receive(SessionId id, const std::uint8_t* data, std::size_t size, double now) {
    now_ = now;
    Session* s = find(id);
    if (!s) return;
    // Set before the rate limit, so a client whose messages are being dropped still counts as
    // present for the session timeout.
    s->lastReceived = now;
    // Runs before decoding, so a dropped message costs no parsing, while pings and malformed
    // messages use up a token like the rest.
    if (!admit(*s, now)) return;
    ClientMessage message;
    std::string error;
    if (!decode(data, size, message, error)) {
        // Before the hello a single undecodable message ends the connection. Afterwards it only
        // adds to the malformed count.
        if (!s->authenticated) {
            log_.warning("realtime: refused " + s->address + ": " + error);
            closeSession(*s, error == kVersionMismatchError ? CloseReason::ProtocolMismatch
                                                            : CloseReason::ProtocolError,
                         error);
            return;
        }
        dropMessage(*s, error);
        return;
    }
    if (!s->authenticated) {
        if (auto* hello = std::get_if<Hello>(&message)) {
            onHello(*s, *hello);
        } else {
            log_.warning("realtime: refused " + s->address + ": first message is not a hello");
            closeSession(*s, CloseReason::ProtocolError, "authenticate first");
        }
        return;
    }
    // Answered here for both services, after the hello check: a ping sent as the first message
    // closes the connection instead.
    if (std::holds_alternative<Ping>(message)) {
        send(*s, Pong{});
        return;
    }
    if (s->kind == ServiceKind::Room)
        onRoomMessage(*s, message);
    else
        onChatMessage(*s, message);
}

void RealtimeCore::watchDeadline(double at, SessionId id) {
    deadlines_.push_back(Deadline{at, id.value});
    // std::greater turns the heap around so that the earliest deadline sits at the front, where
    // tick looks.
    std::push_heap(deadlines_.begin(), deadlines_.end(), std::greater<>{});
}

void RealtimeCore::tick(double now) {
    now_ = now;
    const auto& limits = options_.limits;
    // Deadlines are swept at most four times a second, so a timeout can be noticed about a quarter
    // of a second late.
    if (now - lastSweep_ >= 0.25) {
        lastSweep_ = now;
        // The comparison is strict so that a deadline re-armed at exactly now waits for the next
        // sweep. Otherwise this loop could pick it up again and again.
        while (!deadlines_.empty() && deadlines_.front().at < now) {
            std::pop_heap(deadlines_.begin(), deadlines_.end(), std::greater<>{});
            const SessionId id{deadlines_.back().session};
            // Removed before the session is handled, because watchDeadline pushes onto the same
            // vector.
            deadlines_.pop_back();
            Session* found = find(id);
            // A session that closed earlier leaves its deadline in the heap, and it is discarded
            // here.
            if (!found || !found->live) continue;
            Session& s = *found;
            if (!s.authenticated && now - s.connectedAt > limits.helloTimeoutSeconds) {
                log_.warning("realtime: closed " + s.address + ": no hello in time");
                closeSession(s, CloseReason::Timeout, "authentication timed out");
            } else if (now - s.lastReceived > limits.sessionTimeoutSeconds) {
                log_.info("realtime: session " + std::to_string(s.id.value) + " of " + s.userId +
                          " timed out");
                closeSession(s, CloseReason::Timeout, "no message within the session timeout");
            } else {
                // Receiving a message does not touch the heap; the new deadline is worked out only
                // when the old one comes up. With a 30 second session timeout, a deadline at 10
                // and a last message at 8, the session is next looked at after 38.
                double due = s.lastReceived + limits.sessionTimeoutSeconds;
                if (!s.authenticated) due = std::min(due, s.connectedAt + limits.helloTimeoutSeconds);
                watchDeadline(std::max(due, now), id);  // never before this sweep: it is done
            }
        }
    }
    // Runs after the sweep, so rooms changed by players who timed out are reported in the same
    // tick.
    for (auto& [key, app] : apps_)
        if (!app->listChanges.empty()) sendLobbyUpdates(*app);
}

// ------------------------------------------------------------------ authentication

void RealtimeCore::onHello(Session& s, Hello& m) {
    // Closes the session, so each use returns at once. Nothing of the hello has been stored by
    // then, and s.app is still null, which makes dropSession skip the room and chat cleanup.
    auto refuse = [&](CloseReason reason, const std::string& why) {
        log_.info("realtime: refused " + s.address + " user '" + m.userId + "': " + why);
        closeSession(s, reason, why);
    };
    if (options_.sharedSecret.empty()) return refuse(CloseReason::InvalidAuthentication, "server has no token secret");
    if (m.applicationId.empty()) return refuse(CloseReason::InvalidAuthentication, "application id missing");
    if (m.userId.empty()) return refuse(CloseReason::InvalidAuthentication, "user id missing");
    const std::string* token = findParameter(m, "Token");
    if (!token || token->empty()) return refuse(CloseReason::InvalidAuthentication, "authentication token missing");
    // The username parameter is optional; only one that disagrees with the user id is refused.
    if (const std::string* name = findParameter(m, "username"); name && *name != m.userId)
        return refuse(CloseReason::InvalidAuthentication, "username does not match the user id");
    std::string tokenApp;
    TokenCheck check = readAuthToken(options_.sharedSecret, *token, m.userId, options_.unixClock(), tokenApp);
    if (check != TokenCheck::Valid)
        return refuse(check == TokenCheck::Expired ? CloseReason::AuthenticationExpired
                                                   : CloseReason::InvalidAuthentication,
                      describe(check));
    // The room service is entered only with a token issued for that application. The chat
    // service is reached with the token of the room application it serves, so its world is also
    // keyed by the token's application: users holding tokens of different applications never meet.
    if (m.service == ServiceKind::Room && tokenApp != m.applicationId)
        return refuse(CloseReason::InvalidAuthentication, "authentication token was issued for another application");

    // Different application ids or versions are different worlds: they never meet.
    std::string key = std::string(m.service == ServiceKind::Room ? "R" : "C") + '\n' + m.applicationId + '\n' +
                      m.appVersion;
    // A chat key has four parts, such as C, talk, 1.0 and board joined by newlines. A room key
    // stops at three because there the token's application was just required to equal the
    // application id.
    if (m.service == ServiceKind::Chat) key += '\n' + tokenApp;
    auto it = apps_.find(key);
    if (it == apps_.end()) {
        // The limits on worlds apply only when this hello would open a new one. Joining a world
        // that exists is not refused here.
        if (apps_.size() >= options_.limits.maxApplications)
            return refuse(CloseReason::ServerFull, "too many applications");
        auto opened = appsByAddress_.find(s.address);
        if (opened != appsByAddress_.end() && opened->second >= options_.limits.maxApplicationsPerAddress)
            return refuse(CloseReason::ServerFull, "too many applications from this address");
        auto app = std::make_unique<App>();
        app->key = key;
        app->openedBy = s.address;
        app->kind = m.service;
        // Charged to the opener's address until the world ends, even if that session leaves
        // earlier and others keep the world going.
        ++appsByAddress_[s.address];
        it = apps_.emplace(key, std::move(app)).first;
    }
    s.authenticated = true;
    s.kind = m.service;
    s.app = it->second.get();
    ++s.app->sessions;  // before a replaced session leaves, so the world outlives the swap
    s.userId = m.userId;
    s.nickname = m.nickname;
    if (s.kind == ServiceKind::Chat) {
        App& app = *s.app;
        // The order matters: closing the previous session runs chatDisconnect, which removes the
        // user's entry and status and tells watchers the user is offline. The new id is stored
        // only after that. Stored first, it would make chatDisconnect skip that cleanup. The old
        // iterator is dead after the close.
        if (auto old = app.users.find(s.userId); old != app.users.end())
            if (Session* previous = find(old->second))
                closeSession(*previous, CloseReason::ReplacedByNewConnection, "signed in elsewhere");
        app.users[s.userId] = s.id;
    }
    send(s, Welcome{s.userId});
}

// A world ends with its last session: its rooms ended with their last players already.
void RealtimeCore::leaveApplication(Session& s) {
    App& app = *s.app;
    s.app = nullptr;
    if (--app.sessions != 0) return;
    // Gives the place back to the address that opened the world, which need not be that of the
    // last session to leave.
    if (auto it = appsByAddress_.find(app.openedBy); it != appsByAddress_.end() && --it->second == 0)
        appsByAddress_.erase(it);
    const std::string key = app.key;  // the key must outlive the erase
    apps_.erase(key);
}

// ------------------------------------------------------------------ lobby

void RealtimeCore::onRoomMessage(Session& s, ClientMessage& message) {
    // The branch is picked at compile time for each message type. Whatever has no branch, such as
    // a chat message or a second hello, reaches the last one and counts as malformed.
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, SetNickname>) {
                s.nickname = m.nickname;
            } else if constexpr (std::is_same_v<T, JoinLobby>) {
                joinLobby(s);
            } else if constexpr (std::is_same_v<T, CreateRoom>) {
                createRoom(s, m);
            } else if constexpr (std::is_same_v<T, JoinRoom>) {
                joinRoom(s, m.name);
            } else if constexpr (std::is_same_v<T, JoinRandomRoom>) {
                joinRandomRoom(s, m);
            } else if constexpr (std::is_same_v<T, LeaveRoom>) {
                // Tested here because leaveRoom dereferences s.room without a check.
                if (!s.room)
                    fail(s, Operation::LeaveRoom, ErrorCode::NotAllowedNow, "not in a room");
                else
                    leaveRoom(s, true);
            } else if constexpr (std::is_same_v<T, UpdateRoom>) {
                updateRoom(s, m);
            } else if constexpr (std::is_same_v<T, RaiseEvent>) {
                raiseEvent(s, m);
            } else {
                dropMessage(s, "not a room service message");
            }
        },
        message);
}

void RealtimeCore::joinLobby(Session& s) {
    if (s.room) return fail(s, Operation::JoinLobby, ErrorCode::NotAllowedNow, "leave the room first");
    App& app = *s.app;
    // Joining again while in the lobby is allowed: the set does not change and the client gets a
    // fresh full list. A change still waiting in listChanges is sent once more at the next tick,
    // and as entries carry the room's whole listing it merely repeats it.
    s.inLobby = true;
    app.lobby.insert(s.id);
    send(s, LobbyJoined{});
    std::vector<RoomListEntry> entries;
    // Closed and full rooms are listed too; only invisible ones are left out.
    for (const auto& [age, room] : app.byAge)
        if (room->visible) entries.push_back(listEntry(*room));
    auto pages = paginate(std::move(entries));
    // There is a first page even when no room is visible, because paginate starts with one. Only
    // that page is marked as replacing the list; the later ones continue it.
    pages.front().replace = true;
    for (const auto& page : pages) send(s, page);
}

// Pages stay under the server's message bound whatever the rooms' lobby-visible properties weigh.
std::vector<RoomList> RealtimeCore::paginate(std::vector<RoomListEntry> entries) {
    std::vector<RoomList> pages(1);
    std::size_t bytes = 0;
    for (auto& entry : entries) {
        const std::size_t entryBytes = 2 + entry.name.size() + 10 + encodedSize(entry.lobbyProperties);
        auto& page = pages.back().rooms;
        // An entry too big for the bound still goes onto an empty page by itself; without the
        // empty test it would leave a blank page in front of it.
        if (!page.empty() && (page.size() == kMaxRoomListPage || bytes + entryBytes > kRoomListPageBytes)) {
            pages.emplace_back();
            bytes = 0;
        }
        bytes += entryBytes;
        // Goes through pages.back() again because emplace_back may have moved the vector, leaving
        // the page reference above invalid.
        pages.back().rooms.push_back(std::move(entry));
    }
    return pages;
}

// Does nothing for a session outside the lobby, so enterRoom and dropSession can call it without
// asking. It needs s.app, so it must come before leaveApplication.
void RealtimeCore::leaveLobby(Session& s) {
    if (!s.inLobby) return;
    s.inLobby = false;
    s.app->lobby.erase(s.id);
}

RoomListEntry RealtimeCore::listEntry(const Room& room) const {
    RoomListEntry e;
    e.name = room.name;
    e.playerCount = static_cast<int>(room.players.size());
    e.maxPlayers = room.maxPlayers;
    e.open = room.open;
    for (const auto& key : room.lobbyKeys)
        if (auto it = room.properties.find(key); it != room.properties.end()) e.lobbyProperties.insert(*it);
    return e;
}

void RealtimeCore::markListed(App& app, const Room& room) { app.listChanges.insert(room.name); }

// Lobby members get one batch of listing changes per tick, not one message per change.
void RealtimeCore::sendLobbyUpdates(App& app) {
    std::vector<RoomListEntry> entries;
    for (const auto& name : app.listChanges) {
        auto it = app.rooms.find(name);
        RoomListEntry entry;
        // The listing is read now, not when the change was noted. A room that opened and ended
        // between two ticks goes out as removed, and a name that ended and was taken again goes
        // out as the new room.
        if (it == app.rooms.end() || !it->second->visible) {
            entry.name = name;
            entry.removed = true;
        } else {
            entry = listEntry(*it->second);
        }
        entries.push_back(std::move(entry));
    }
    // Cleared even when nobody is in the lobby, or the set would keep growing. Members who join
    // later get the full list from joinLobby.
    app.listChanges.clear();
    if (app.lobby.empty()) return;
    auto pages = paginate(std::move(entries));
    for (SessionId id : app.lobby)
        if (Session* member = find(id))
            for (const auto& page : pages) send(*member, page);
}

// ------------------------------------------------------------------ rooms

void RealtimeCore::createRoom(Session& s, CreateRoom& m) {
    App& app = *s.app;
    std::string why;
    if (s.room) return fail(s, Operation::CreateRoom, ErrorCode::NotAllowedNow, "already in a room");
    // An empty reason is taken to mean that the lobby keys were at fault, as validKeyList reports
    // none.
    if (!validProperties(m.properties, why) || !validKeyList(m.lobbyKeys))
        return fail(s, Operation::CreateRoom, ErrorCode::InvalidRequest, why.empty() ? "bad lobby keys" : why);
    if (app.rooms.size() >= options_.limits.maxRoomsPerApplication)
        return fail(s, Operation::CreateRoom, ErrorCode::LimitReached, "too many rooms");
    std::string name = m.name;
    if (name.empty()) {
        do {
            char text[24];
            // Sixteen hex digits and the terminator need 17 of the 24 bytes. A value of 255 gives
            // 00000000000000ff. The loop draws again while the name is taken.
            std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random_.next()));
            name = text;
        } while (app.rooms.count(name));
    } else if (app.rooms.count(name)) {
        return fail(s, Operation::CreateRoom, ErrorCode::NameTaken, "a room with this name already exists");
    }
    auto room = std::make_unique<Room>();
    room->name = name;
    room->age = app.nextAge++;
    room->maxPlayers = m.maxPlayers;
    room->open = m.open;
    room->visible = m.visible;
    room->properties = std::move(m.properties);
    room->lobbyKeys = std::move(m.lobbyKeys);
    // The reference is taken before the unique_ptr is moved into the map. The move leaves room
    // null, but the Room itself stays where it is, so ref and the byAge pointer remain valid.
    Room& ref = *room;
    app.byAge[room->age] = room.get();
    app.rooms.emplace(name, std::move(room));
    enterRoom(s, ref, true);
}

void RealtimeCore::joinRoom(Session& s, const std::string& name) {
    if (s.room) return fail(s, Operation::JoinRoom, ErrorCode::NotAllowedNow, "already in a room");
    // Visibility is not checked, so a hidden room can be entered by anyone in this world who knows
    // its name; joinRandomRoom passes it over.
    auto it = s.app->rooms.find(name);
    if (it == s.app->rooms.end()) return fail(s, Operation::JoinRoom, ErrorCode::NotFound, "room does not exist");
    Room& room = *it->second;
    if (!room.open) return fail(s, Operation::JoinRoom, ErrorCode::Closed, "room is closed");
    if (room.full()) return fail(s, Operation::JoinRoom, ErrorCode::Full, "room is full");
    enterRoom(s, room, false);
}

void RealtimeCore::joinRandomRoom(Session& s, const JoinRandomRoom& m) {
    if (s.room) return fail(s, Operation::JoinRandomRoom, ErrorCode::NotAllowedNow, "already in a room");
    for (const auto& entry : s.app->byAge) {
        Room* room = entry.second;
        if (!room->open || !room->visible || room->full()) continue;
        // Compares the configured limit, not the free places. A request for 4 skips a room created
        // with 0, while a request with 0 takes any size.
        if (m.maxPlayers != 0 && room->maxPlayers != m.maxPlayers) continue;
        // Each expected property must be present with an equal value. With no expected properties,
        // any room that got this far matches.
        bool match = std::all_of(m.expected.begin(), m.expected.end(), [&](const auto& kv) {
            auto it = room->properties.find(kv.first);
            return it != room->properties.end() && it->second == kv.second;
        });
        if (match) return enterRoom(s, *room, false);
    }
    fail(s, Operation::JoinRandomRoom, ErrorCode::NoMatch, "no open room matches");
}

// Callers have already checked that the player is in no room and that this one may be entered.
// Leaving the lobby first keeps a session from being in both, and joinLobby guards the other
// direction.
void RealtimeCore::enterRoom(Session& s, Room& room, bool created) {
    leaveLobby(s);
    s.room = &room;
    s.actor = room.nextActor++;
    room.players.emplace_back(s.actor, s.id);
    // Only the creator finds no master here; after that, leaveRoom passes the role on as long as
    // players remain.
    if (room.master == 0) room.master = s.actor;

    RoomJoined joined;
    joined.created = created;
    joined.name = room.name;
    joined.maxPlayers = room.maxPlayers;
    joined.open = room.open;
    joined.visible = room.visible;
    joined.properties = room.properties;
    joined.lobbyKeys = room.lobbyKeys;
    joined.localActor = s.actor;
    joined.masterActor = room.master;
    PlayerEntry me{s.actor, s.nickname, s.userId};
    // The newcomer is already in the list, so its RoomJoined names itself as well. The others
    // learn of it through PlayerEntered.
    for (const auto& [actor, id] : room.players) {
        if (Session* p = find(id)) joined.players.push_back({actor, p->nickname, p->userId});
    }
    send(s, joined);
    for (const auto& [actor, id] : room.players)
        if (actor != s.actor)
            if (Session* p = find(id)) send(*p, PlayerEntered{me});
    markListed(*s.app, room);
}

void RealtimeCore::leaveRoom(Session& s, bool notifyLeaver) {
    Room& room = *s.room;
    App& app = *s.app;
    // Removed before the broadcast below, so the leaver gets no PlayerLeft about itself.
    std::erase_if(room.players, [&](const auto& player) { return player.first == s.actor; });
    s.room = nullptr;
    int leftActor = s.actor;
    s.actor = 0;
    if (notifyLeaver) send(s, RoomLeft{});
    if (room.players.empty()) {
        const std::string name = room.name;  // the key must outlive the erase
        app.listChanges.insert(name);
        // The byAge entry goes first because its key is read from the room, which the next erase
        // destroys. After that the room reference is dead, hence the return.
        app.byAge.erase(room.age);
        app.rooms.erase(name);  // the room ends with its last player
        return;
    }
    // The front player has the lowest number, so the role goes to whoever has been in the room
    // longest. If 1 leads 1, 3 and 4 and leaves, 3 takes over; if 4 leaves, 1 stays.
    if (room.master == leftActor) room.master = room.players.front().first;
    for (const auto& [actor, id] : room.players)
        if (Session* p = find(id)) send(*p, PlayerLeft{leftActor, room.master});
    markListed(app, room);
}

void RealtimeCore::updateRoom(Session& s, UpdateRoom& m) {
    if (!s.room) return fail(s, Operation::UpdateRoom, ErrorCode::NotAllowedNow, "not in a room");
    Room& room = *s.room;
    // Works as a compare and swap: one mismatch, or a missing key, refuses the whole update. If
    // two clients both expect turn to be 3 and set it to 4, the first succeeds and the second gets
    // Conflict.
    for (const auto& [key, value] : m.expected) {
        auto it = room.properties.find(key);
        if (it == room.properties.end() || it->second != value)
            return fail(s, Operation::UpdateRoom, ErrorCode::Conflict, "property " + key + " has changed");
    }
    // Merged into a copy so that a refused update leaves the room as it was, and so that the
    // limits are checked on the combined set, not just on the changes. Keys can be added or
    // overwritten here, not removed.
    Properties merged = room.properties;
    for (auto& [key, value] : m.properties) merged[key] = value;
    std::string why;
    if (!validProperties(merged, why)) return fail(s, Operation::UpdateRoom, ErrorCode::InvalidRequest, why);
    // Only changes the lobby can see mark the listing: a property named in lobbyKeys, even if set
    // to the same value, or a flag that really changed.
    bool listed = false;
    for (const auto& [key, value] : m.properties)
        if (std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), key) != room.lobbyKeys.end()) listed = true;
    if (m.setOpen && m.open != room.open) {
        room.open = m.open;
        listed = true;
    }
    if (m.setVisible && m.visible != room.visible) {
        room.visible = m.visible;
        listed = true;
    }
    room.properties = std::move(merged);
    // Carries just the properties sent, with both flags as they now stand, and goes to the sender
    // too. It takes m.properties by move, so the loops that read them must come earlier.
    RoomUpdated update{std::move(m.properties), room.open, room.visible};
    for (const auto& [actor, id] : room.players)
        if (Session* p = find(id)) send(*p, update);
    if (listed) markListed(*s.app, room);
}

// ------------------------------------------------------------------ events

void RealtimeCore::raiseEvent(Session& s, RaiseEvent& m) {
    if (!s.room) return fail(s, Operation::RaiseEvent, ErrorCode::NotAllowedNow, "not in a room");
    // The sender is whoever this session is; nothing in the message can claim otherwise.
    EventDelivery delivery{m.code, s.actor, std::move(m.content)};
    std::string error;
    // Encoded once, and the same bytes serve all recipients.
    auto bytes = encode(ServerMessage{std::move(delivery)}, &error);
    // Content that cannot be encoded is counted against the sender as a malformed message and may
    // close its session.
    if (bytes.empty()) return dropMessage(s, error);
    SessionId recipients[kMaxPlayersPerRoom];
    std::size_t count = 0;
    // The sender does not get its own event back. The count test keeps the writes inside the fixed
    // array, and a player alone in the room yields an empty span.
    for (const auto& [actor, id] : s.room->players)
        if (actor != s.actor && count < std::size(recipients)) recipients[count++] = id;
    output_.sendToEach(std::span(recipients, count), bytes);
}

// ------------------------------------------------------------------ chat

void RealtimeCore::onChatMessage(Session& s, ClientMessage& message) {
    App& app = *s.app;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, ChatSubscribe>) {
                for (auto& channel : m.channels) {
                    if (channel.empty()) return dropMessage(s, "empty channel name");
                    // A channel the session already has passes even at the limit, since it adds
                    // nothing.
                    if (s.channels.size() >= kMaxChannels && !s.channels.count(channel))
                        return fail(s, Operation::Subscribe, ErrorCode::LimitReached, "too many channels");
                    s.channels.insert(channel);
                }
                send(s, ChatSubscribed{std::move(m.channels)});
            } else if constexpr (std::is_same_v<T, ChatUnsubscribe>) {
                for (const auto& channel : m.channels) s.channels.erase(channel);
                send(s, ChatUnsubscribed{std::move(m.channels)});
            } else if constexpr (std::is_same_v<T, ChatSetStatus>) {
                auto& status = app.statuses[s.userId];
                status.status = m.status;
                // Without a new message the earlier text is kept, so a client can change its
                // status number alone.
                if (m.hasMessage) status.message = m.message;
                publishStatus(app, s.userId);
            } else if constexpr (std::is_same_v<T, ChatAddFriends>) {
                for (const auto& user : m.userIds) {
                    if (user.empty()) continue;
                    if (s.friends.size() >= options_.limits.maxFriends) break;
                    s.friends.insert(user);
                    // Registered whether or not the user is online, so a status set later reaches
                    // this session through publishStatus.
                    app.watchers[user].insert(s.id);
                    // The offline answer is the default, replaced only when the user is online and
                    // has set a status. A user who is signed in but has set none therefore reads
                    // as 0 with no message.
                    ChatStatus current{user, 0, false, {}};
                    if (app.users.count(user))
                        if (auto it = app.statuses.find(user); it != app.statuses.end())
                            current = ChatStatus{user, it->second.status, true, it->second.message};
                    send(s, current);
                }
            } else if constexpr (std::is_same_v<T, ChatRemoveFriends>) {
                for (const auto& user : m.userIds) {
                    s.friends.erase(user);
                    if (auto it = app.watchers.find(user); it != app.watchers.end()) {
                        // Removes the mirror of the friends entry, and then the set itself once
                        // empty, so watchers holds only users somebody follows.
                        it->second.erase(s.id);
                        if (it->second.empty()) app.watchers.erase(it);
                    }
                }
            } else if constexpr (std::is_same_v<T, ChatSendPrivate>) {
                auto it = app.users.find(m.target);
                Session* target = it == app.users.end() ? nullptr : find(it->second);
                if (!target)
                    return fail(s, Operation::PrivateMessage, ErrorCode::UserOffline, "user is not online");
                // The sender is stamped here: a client cannot write as somebody else.
                ChatPrivate delivery{s.userId, m.target, std::move(m.message)};
                send(*target, delivery);
                // The sender gets a copy of its own message. Writing to oneself skips it, as the
                // line above has already delivered one.
                if (target != &s) send(s, delivery);
            } else if constexpr (std::is_same_v<T, SetNickname>) {
                s.nickname = m.nickname;
            } else {
                dropMessage(s, "not a chat service message");
            }
        },
        message);
}

void RealtimeCore::publishStatus(App& app, const std::string& userId) {
    auto watchers = app.watchers.find(userId);
    if (watchers == app.watchers.end()) return;
    ChatStatus update{userId, 0, false, {}};
    // With no stored status the update keeps its offline values, which is how chatDisconnect
    // announces a departure.
    if (auto it = app.statuses.find(userId); it != app.statuses.end())
        update = ChatStatus{userId, it->second.status, true, it->second.message};
    for (SessionId id : watchers->second)
        if (Session* w = find(id)) send(*w, update);
}

void RealtimeCore::chatDisconnect(Session& s) {
    App& app = *s.app;
    // This session's own watches go first, so if it was watching its own user id it is not sent
    // the offline update below.
    for (const auto& user : s.friends)
        if (auto it = app.watchers.find(user); it != app.watchers.end()) {
            it->second.erase(s.id);
            if (it->second.empty()) app.watchers.erase(it);
        }
    s.friends.clear();
    // Only the session still registered for the user may take the user offline; if the entry names
    // another session, that one's presence and status are left alone.
    if (auto it = app.users.find(s.userId); it != app.users.end() && it->second == s.id) {
        app.users.erase(it);
        // Gone users read as offline to everyone watching them.
        app.statuses.erase(s.userId);
        publishStatus(app, s.userId);
    }
}

}  // namespace ludo::server::realtime

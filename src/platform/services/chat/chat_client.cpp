/*
 * Keeps one chat session over a transport, turning calls into messages and incoming messages into
 * callbacks. connect() opens the connection with a Hello, and service(), run once per frame,
 * carries the session on: it moves the state to Connected, hands messages to handle() and reports
 * a loss. Operations with lists or text check their sizes first, then pass through send(), which
 * refuses them until Connected. connect() and disconnect() run no callback themselves; they leave
 * that to pump_, and both start a new epoch so that one session can be told from the next.
 */
#include "platform/services/chat/chat_client.h"

namespace ludo {

using namespace ludo::net;

namespace {

// Sizes are in bytes, so "é" in UTF-8 counts as two. One empty or overlong id refuses the whole
// list. A list with no ids passes, and duplicates are not looked for.
bool validIds(const std::vector<std::string>& ids, std::size_t maxCount, std::size_t maxBytes) {
    if (ids.size() > maxCount) return false;
    for (const auto& id : ids)
        if (id.empty() || id.size() > maxBytes) return false;
    return true;
}

}  // namespace

ChatClient::ChatClient(TransportFactory transport, Endpoint endpoint, std::function<double()> clock, Log& log,
                       ConnectionTimings timings)
    : clock_(std::move(clock)), log_(log), endpoint_(std::move(endpoint)), connection_(std::move(transport), log, timings) {}

// Unlike disconnect(), this queues no callbacks.
ChatClient::~ChatClient() { connection_.close(); }

// state_ changes before the callback runs, so the callback sees the new state and may itself call
// disconnect().
void ChatClient::setState(ChatState state) {
    if (state_ == state) return;
    state_ = state;
    if (callbacks_.onStateChanged) callbacks_.onStateChanged(state);
}

bool ChatClient::connect(const std::string& applicationId, const std::string& appVersion, const Authentication& auth) {
    if (state_ != ChatState::Disconnected) return false;
    Hello hello;
    hello.service = ServiceKind::Chat;
    hello.applicationId = applicationId;
    hello.appVersion = appVersion;
    hello.userId = auth.userId;
    for (const auto& kv : auth.parameters) hello.authParameters.push_back(kv);
    std::string error;
    if (!connection_.open(endpoint_, std::move(hello), clock_(), error)) {
        log_.warning("chat service: cannot connect: " + error);
        // state_ is still Disconnected here, so connect() can be tried again. The failure is told
        // twice: by the false result now and by this callback later.
        pump_.defer([this] {
            if (callbacks_.onDisconnected) callbacks_.onDisconnected(DisconnectCause::CannotConnect);
        });
        return false;
    }
    userId_ = auth.userId;
    pump_.newEpoch();
    state_ = ChatState::Connecting;  // reported with the next change, inside service()
    return true;
}

void ChatClient::disconnect() {
    if (state_ == ChatState::Disconnected) return;
    connection_.close();
    pump_.newEpoch();
    state_ = ChatState::Disconnected;
    // The state is already Disconnected when the call returns; only the notices wait. They look up
    // callbacks_ when they run, not now.
    pump_.defer([this] {
        if (callbacks_.onStateChanged) callbacks_.onStateChanged(ChatState::Disconnected);
        if (callbacks_.onDisconnected) callbacks_.onDisconnected(DisconnectCause::ClientRequest);
    });
}

// While still Connecting this answers false and hands nothing to the connection, so subscriptions
// have to wait for onConnected.
bool ChatClient::send(const ClientMessage& message) {
    return isConnected() && connection_.send(message, clock_());
}

bool ChatClient::subscribe(const std::vector<std::string>& channels) {
    if (!validIds(channels, kMaxChannels, kMaxChannelBytes)) return false;
    return send(ChatSubscribe{channels});
}

bool ChatClient::unsubscribe(const std::vector<std::string>& channels) {
    if (!validIds(channels, kMaxChannels, kMaxChannelBytes)) return false;
    return send(ChatUnsubscribe{channels});
}

// The false flag marks that no message is given. The overload below sends true even when its
// message is empty.
bool ChatClient::setOnlineStatus(int status) { return send(ChatSetStatus{status, false, {}}); }

bool ChatClient::setOnlineStatus(int status, const std::string& message) {
    if (message.size() > kMaxStatusMessageBytes) return false;
    return send(ChatSetStatus{status, true, message});
}

bool ChatClient::followStatus(const std::vector<std::string>& userIds) {
    if (!validIds(userIds, kMaxFriendsPerMessage, kMaxUserIdBytes)) return false;
    return send(ChatAddFriends{userIds});
}

bool ChatClient::unfollowStatus(const std::vector<std::string>& userIds) {
    if (!validIds(userIds, kMaxFriendsPerMessage, kMaxUserIdBytes)) return false;
    return send(ChatRemoveFriends{userIds});
}

bool ChatClient::sendPrivateMessage(const std::string& target, const std::string& message) {
    if (target.empty() || target.size() > kMaxUserIdBytes || message.size() > kMaxChatMessageBytes) return false;
    return send(ChatSendPrivate{target, message});
}

// keepAlive_ is read at this moment; setBackgroundKeepAlive() only stores the value, so a change
// made during a pause counts from the next call.
void ChatClient::onApplicationPause(bool paused) { connection_.setPaused(paused, keepAlive_, clock_()); }

void ChatClient::service() {
    pump_.service(
        connection_, clock_(),
        [this] {
            // onStateChanged may call disconnect(), which starts a new epoch. Comparing the epochs
            // then holds back onConnected for a session that has already ended.
            const int epoch = pump_.epoch();
            setState(ChatState::Connected);
            if (epoch == pump_.epoch() && callbacks_.onConnected) callbacks_.onConnected();
        },
        [this](ServerMessage& message) { handle(message); },
        [this](DisconnectCause cause) {
            setState(ChatState::Disconnected);
            if (callbacks_.onDisconnected) callbacks_.onDisconnected(cause);
        });
}

// Picks the branch by message type at compile time; a type without a branch is ignored.
void ChatClient::handle(ServerMessage& message) {
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, ChatSubscribed>) {
                if (callbacks_.onSubscribed) callbacks_.onSubscribed(m.channels);
            } else if constexpr (std::is_same_v<T, ChatUnsubscribed>) {
                if (callbacks_.onUnsubscribed) callbacks_.onUnsubscribed(m.channels);
            } else if constexpr (std::is_same_v<T, ChatStatus>) {
                if (callbacks_.onStatusChanged) callbacks_.onStatusChanged(m.userId, m.status, m.hasMessage, m.message);
            } else if constexpr (std::is_same_v<T, ChatPrivate>) {
                // The conversation is named the same way on both sides.
                std::string channel = m.sender + ":" + m.target;
                // A message from "ann" to "bob" gives "ann:bob", and the answer gives "bob:ann".
                if (callbacks_.onPrivateMessage) callbacks_.onPrivateMessage(m.sender, m.message, channel);
            } else if constexpr (std::is_same_v<T, OperationFailed>) {
                // A failed operation is only logged; no callback tells the game.
                log_.info("chat service: " + m.message);
            }
        },
        message);
}

// The client keeps a reference to log, so log must outlive it.
std::unique_ptr<ChatService> makeEnetChatService(const Endpoint& endpoint, std::function<double()> clock, Log& log) {
    return std::make_unique<ChatClient>(enetTransportFactory(), endpoint, std::move(clock), log);
}

}  // namespace ludo

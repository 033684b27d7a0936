// The realtime chat service as the game sees it: connect with the same custom authentication as
// the room service, subscribe to channels, set one's online status and learn the status of the
// users one asks about, and private messages to a user id (delivered while that user is
// connected; the sender's id is stamped by the service, and the sender gets a copy).
//
// Operations queue a request and answer whether it could be sent. Callbacks run only inside
// service(), never inside the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/serviced.h"
#include "platform/services/room_service.h"  // Authentication, DisconnectCause

namespace ludo {

// Online status values the game uses.
namespace OnlineStatus {
inline constexpr int Offline = 0;
inline constexpr int Invisible = 1;
inline constexpr int Online = 2;
}  // namespace OnlineStatus

enum class ChatState { Disconnected, Connecting, Connected };

struct ChatCallbacks {
    std::function<void()> onConnected;
    std::function<void(DisconnectCause)> onDisconnected;
    std::function<void(ChatState)> onStateChanged;
    std::function<void(const std::vector<std::string>& channels)> onSubscribed;
    std::function<void(const std::vector<std::string>& channels)> onUnsubscribed;
    // sender: the sending user's id; channelName names the conversation ("sender:target").
    std::function<void(const std::string& sender, const std::string& message, const std::string& channelName)>
        onPrivateMessage;
    // A user asked about with followStatus changed status (and the current one when asked).
    std::function<void(const std::string& user, int status, bool hasMessage, const std::string& message)>
        onStatusChanged;
};

class ChatService : public FrameServiced {
public:
    ~ChatService() override = default;

    // Replaces the callbacks (one owner: the network manager).
    virtual void setCallbacks(ChatCallbacks callbacks) = 0;

    // False when already connected or connecting; otherwise the outcome is onConnected or
    // onDisconnected.
    virtual bool connect(const std::string& applicationId, const std::string& appVersion,
                         const Authentication& auth) = 0;
    virtual void disconnect() = 0;
    virtual ChatState state() const = 0;
    virtual bool isConnected() const = 0;
    virtual const std::string& userId() const = 0;

    virtual bool subscribe(const std::vector<std::string>& channels) = 0;
    virtual bool unsubscribe(const std::vector<std::string>& channels) = 0;
    // Seen by every user who follows this one's status.
    virtual bool setOnlineStatus(int status) = 0;
    virtual bool setOnlineStatus(int status, const std::string& message) = 0;
    // Asks for these users' statuses: the current one now, and every later change.
    virtual bool followStatus(const std::vector<std::string>& userIds) = 0;
    virtual bool unfollowStatus(const std::vector<std::string>& userIds) = 0;
    virtual bool sendPrivateMessage(const std::string& target, const std::string& message) = 0;

    // Background keep-alive, as for the room service.
    virtual void setBackgroundKeepAlive(double seconds) = 0;
    virtual void flush() = 0;
};

}  // namespace ludo

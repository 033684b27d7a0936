// Where the matchmaking manager finds the services and the app's hooks into screens that belong to
// other subsystems. The app fills it from its configuration; tests point it at their own servers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/picture.h"
#include "platform/services/device/device_identity.h"
#include "platform/services/services.h"

namespace ludo {

class Engine;

struct MatchmakingSettings {
    // Realtime room and chat service (one server serves both).
    std::string realtimeServer = "127.0.0.1";
    std::uint16_t realtimePort = 5055;
    // Player-data service base address.
    std::string playerDataUrl = "http://127.0.0.1:8085";

    // Application ids; empty takes the deployment's ids from StaticStrings.
    std::string titleId;
    std::string roomAppId;
    std::string chatAppId;

    // The device identifier's sources (tests give each client its own fallback folder).
    std::string deviceAppId = "oru-ludo";
    DeviceIdentitySources deviceIdSources;

    // Loads a picture from an address; done(nullptr) when it cannot. Empty: no picture loads (the
    // own avatar stays empty, opponents get a built-in avatar).
    std::function<void(const std::string& url, std::function<void(PicturePtr)> done)> loadPicture;
    // The backend client's loading overlay, connection-lost dialog and lobby balance refresh (it
    // decides itself whether the last refresh was the login one). Empty: nothing happens.
    std::function<void(bool)> activateLoading;
    std::function<void()> showConnectionLost;
    std::function<void()> refreshLobbyBalance;
};

// Puts the real clients into the engine's Services where a slot is empty (the ENet room client,
// the HTTP player-data client) and has the engine service them each frame. The chat client is made
// by the manager itself on every (re)connect, so it is not wired here.
void wireMatchmakingServices(Engine& engine, const MatchmakingSettings& settings);

// Points the backend hooks at the app's backend client (APIManager): its loading overlay, and a
// balance refresh tagged Lobby unless the last refresh was the login one.
void connectBackendHooks(Engine& engine, MatchmakingSettings& settings);

// A new chat client for the configured realtime server.
std::shared_ptr<ChatService> makeChatClient(Engine& engine, const MatchmakingSettings& settings);

}  // namespace ludo

// The online app: the first scene with the splash, "LoginSplash", "MenuScene" and "GameScene", and
// the objects that outlive every scene (the backend client, the matchmaking manager, the shared
// pictures, the connection-lost controller). Signing out removes some of them (Logout takes the
// backend client and the shared pictures, switching users the matchmaking manager); they are made
// again for the next sign-in.
#pragma once

#include <string>

#include "backend/api_manager.h"
#include "matchmaking/matchmaking_settings.h"
#include "platform/engine/engine.h"
#include "scenes/first_scene.h"
#include "scenes/menu_scene.h"

namespace ludo {

struct OnlineOptions {
    BackendSettings backend = BackendSettings::at("http://127.0.0.1:8086/");
    MatchmakingSettings matchmaking;
    FirstSceneOptions firstScene;
    // The start-up internet check's address; empty: the backend's "checknet.php".
    std::string probeUrl;
};

// Registers the scenes the online app adds to WireClient's (call WireClient first, with the same
// backend settings), makes the long-lived objects and loads the first scene at the end of the
// frame.
void StartOnlineClient(Engine& engine, const OnlineOptions& options);

}  // namespace ludo

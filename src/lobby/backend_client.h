// The lobby's way to the backend client: the APIManager that the app placed, never a fresh one.
// A menu without a backend (the offline build, a screen test) gets none and its requests are
// skipped with a log line.
#pragma once

#include "backend/api_manager.h"
#include "platform/engine/engine.h"

namespace ludo {

inline APIManager* backendClient(Engine& engine) { return engine.FindObjectOfType<APIManager>(true); }

// The balance refresh of the backend client; false (and a warning) when there is none.
inline bool requestCoins(Engine& engine, GetCoin tag) {
    APIManager* api = backendClient(engine);
    if (!api) {
        engine.log().warning("no backend client: balance refresh skipped");
        return false;
    }
    api->UpdateCoins(tag);
    return true;
}

}  // namespace ludo

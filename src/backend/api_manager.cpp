#include "backend/api_manager.h"

namespace ludo {

BackendClientState& APIManager::state() const { return engine().Instance<BackendClientState>(); }

int APIManager::offsetVal() const { return state().offsetVal; }
const std::string& APIManager::defaultAvatarUrl() const { return state().defaultAvatarUrl; }
void APIManager::setDefaultAvatarUrl(std::string url) { state().defaultAvatarUrl = std::move(url); }

void APIManager::Awake() { state().offsetVal = engine().random().range(-1000, 1000); }

void APIManager::Update() { state().offsetVal = engine().random().range(-1000, 1000); }

}  // namespace ludo

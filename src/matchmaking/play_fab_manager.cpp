#include "matchmaking/play_fab_manager.h"

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "platform/services/services.h"

namespace ludo {

void PlayFabManager::Awake() {
    gameObject().DontDestroyOnLoad();
    if (auto room = engine().Instance<Services>().room) {
        Ref<PlayFabManager> self = this;
        eventToken_ = room->addEventHandler([self](std::uint8_t code, const EventContent& content, int sender) {
            if (auto* manager = self.get()) manager->OnEvent(code, content, sender);
        });
    }
}

void PlayFabManager::Start() { GameManager::Instance(engine()).playfabManager = this; }

void PlayFabManager::OnDestroy() { eventToken_.reset(); }

void PlayFabManager::OnEvent(std::uint8_t code, const EventContent&, int sender) {
    engine().log().info("Received event: " + std::to_string(code) + " Sender ID: " + std::to_string(sender));
    if (code == eventCode(EnumPhoton::ReadyToPlay)) ++GameManager::Instance(engine()).readyPlayersCount;
}

}  // namespace ludo

// The app's long-lived network manager. For now it counts the ReadyToPlay of other clients (it
// lives across scene loads, so a ReadyToPlay that arrives before the match scene has loaded is
// still counted); service login, rooms and bots come with the matchmaking issue.
#pragma once

#include "platform/engine/engine.h"
#include "platform/services/room_service.h"

namespace ludo {

class PlayFabManager : public Component {
public:
    bool roomOwner = false;

    void OnEvent(std::uint8_t code, const EventContent& content, int sender);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    ListenerToken eventToken_;
};

}  // namespace ludo

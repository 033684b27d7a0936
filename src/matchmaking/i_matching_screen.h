// What matchmaking tells the matching screen (the seat cards, the room code, the cancel and
// private start controls) and the player's own card. The matching screen implements it on a
// component and registers itself with PlayFabManager::setMatchingScreen.
#pragma once

#include <string>

namespace ludo {

class IMatchingScreen {
public:
    virtual ~IMatchingScreen() = default;

    // The own card (SetMyData): shows the screen and prepares the seats.
    virtual void MatchPlayer() = 0;
    virtual void setBackButton(bool active) = 0;

    // The seats (ControlAvatars).
    virtual void setCancelButton() = 0;
    virtual void updateRoomID(const std::string& roomName) = 0;
    // A human or bot took seat index; id is its identifier (in GameManager opponentsIDs).
    virtual void PlayerJoined(int index, const std::string& id) = 0;
    // index −1: the player was not seated.
    virtual void PlayerDisconnected(int index) = 0;
    virtual void ShowJoinFailed(const std::string& message) = 0;
    virtual void setStartButtonPrivateInteractable(bool interactable) = 0;
};

}  // namespace ludo

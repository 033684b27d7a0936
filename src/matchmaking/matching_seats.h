// The matching screen's seat logic without the screen: it counts the joined seats, re-arms the
// master's bot wait while seats stay free and tells the master to start once the table is full,
// and frees a seat when its player leaves. It shows nothing. Its operations are virtual so that a
// test can record the calls.
#pragma once

#include "matchmaking/i_matching_screen.h"
#include "platform/engine/engine.h"

namespace ludo {

class MatchingSeats : public Component, public IMatchingScreen {
public:
    void MatchPlayer() override;
    void setBackButton(bool) override {}
    void setCancelButton() override {}
    void updateRoomID(const std::string&) override {}
    void PlayerJoined(int index, const std::string& id) override;
    void PlayerDisconnected(int index) override;
    void ShowJoinFailed(const std::string&) override {}
    void setStartButtonPrivateInteractable(bool interactable) override { startPrivateInteractable = interactable; }

    // The private start control: only the room's master starts.
    void StartGamePrivate();

    bool startPrivateInteractable = false;

protected:
    void Awake() override;
};

}  // namespace ludo

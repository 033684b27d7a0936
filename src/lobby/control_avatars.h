// The matching screen's seats: one card per opponent seat that fills as humans or bots join,
// the private room's code with its share button, the cancel controls and the private room's
// start button. Matchmaking reaches it through GameManager controlAvatars and, as the screen it
// reports to, through PlayFabManager (both set when the component is created); the own card's
// operations go to SetMyData on GameManager matchPlayerObject.
#pragma once

#include <array>
#include <string>

#include "matchmaking/i_matching_screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class ControlAvatars : public Component, public IMatchingScreen {
public:
    static constexpr int kSeats = 3;

    Ref<SoundSource> AudioManager;
    std::string PlayerJoin = "PlayerJoinSound";
    std::string PlayerLeft = "PlayerLeftSound";
    ObjectRef loadingObj, FailedToJoinRoomWindow;
    Ref<Label> FailedToJoinRoomText;
    ObjectRef CancelButton;
    Ref<Button> startButtonPrivate;
    ObjectRef RoomIDObject;
    Ref<Label> RoomIDText;
    ObjectRef cancelGameButton, matchPlayersCanvas, longTimeMessage;
    std::array<ObjectRef, kSeats> OppoAvatar;
    std::array<Ref<Image>, kSeats> OppoAvatarImage;
    std::array<ObjectRef, kSeats> OppoProgressBar;
    Ref<Label> opponentNameText;

    // Prepares and shows the screen for a new table.
    void reset();
    void ShareCode();
    void StartGamePrivate();
    void cancelMatching();
    void cancelGameInvoke();
    void CancelWaitingForPlayer();
    void showLongTimeMessage();
    void hideLongTimeMessage();

    // What matchmaking tells the screen.
    void MatchPlayer() override;
    void setBackButton(bool active) override;
    void setCancelButton() override;
    void updateRoomID(const std::string& id) override;
    void PlayerJoined(int index, const std::string& id) override;
    void PlayerDisconnected(int index) override;
    void ShowJoinFailed(const std::string& error) override;
    void setStartButtonPrivateInteractable(bool interactable) override;

protected:
    void Awake() override;
    void OnApplicationPause(bool paused) override;

private:
    void play(const std::string& clip);
};

}  // namespace ludo

// One table-selection screen: pawn colour, player count or entry-amount stepping, game mode, and
// the play button. Pressing play only asks the backend for a fresh balance tagged Game; the
// answer decides whether the player sits down (random matchmaking, or a private room created or
// joined). A screen either has the player-count choice (_2Player set) or steps the entry amount;
// the stepping rules apply only to the latter. The component sits on the screen object: shown
// and hidden with it, it listens to the balance answers only while shown.
#pragma once

#include "foundations/enums.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class GameConfigrationController : public Component {
public:
    Ref<Label> bidText;
    Ref<Button> MinusButton, PlusButton;
    ObjectRef _2Player, _4Player;
    ObjectRef bluePawn, greenPawn, redPawn, yellowPawn;
    int currentBidIndex = 0;

    // Colour choice: stores the colour; 0–3 show that colour's marker only.
    void buttonClick(int value);
    // 2 or 4 players; any other value does nothing.
    void playerbuttonClick(int value);
    void ChangeGameMode(bool isActive, MyGameMode mode);
    void IncreaseBid();
    void DecreaseBid();
    void UpdateBid(bool changeBidInGM);
    void ResetPlusMinus();
    void bottomBtnClick();
    void startGame();
    void setCreatedProvateRoom();
    void HideThisScreen();
    // The sit-down decision, on a balance answer.
    void OnCoinsUpdated(GetCoin getCoin);

    bool steps() const { return !_2Player; }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    void showMessage(const std::string& text);
};

}  // namespace ludo

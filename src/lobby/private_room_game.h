// The private room's selection panel: pawn colour with one highlight image, and entry-amount
// stepping with the table screens' rules.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class PrivateRoomGame : public Component {
public:
    Ref<Button> BlueSelect, RedSelect, GreenSelect, YellowSelect;
    Ref<Image> BlueSelectImg, RedSelectImg, GreenSelectImg, YellowSelectImg;
    Ref<Label> bidText;
    Ref<Button> MinusButton, PlusButton;
    int currentBidIndex = 0;

    // Red lights the green highlight and green the red one: the highlight images sit crossed
    // over the colour buttons in the panel's layout.
    void buttonClick(int value);
    void blue() { buttonClick(0); }
    void red() { buttonClick(1); }
    void green() { buttonClick(2); }
    void yellow() { buttonClick(3); }
    void IncreaseBid();
    void DecreaseBid();
    void UpdateBid(bool changeBidInGM);
    void ResetPlusMinus();

protected:
    void OnEnable() override { UpdateBid(true); }
    void Start() override;
    void OnDisable() override;
};

}  // namespace ludo

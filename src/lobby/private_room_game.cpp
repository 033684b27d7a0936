/*
 * Turns the panel's clicks into the pawn colour and entry amount held by GameManager, and keeps
 * the controls in step. IncreaseBid and DecreaseBid move currentBidIndex within the amount table
 * and leave the rest to UpdateBid, which reads that index for the label, the stored amount and the
 * button states.
 */
#include "lobby/private_room_game.h"

#include "foundations/game_manager.h"
#include "foundations/static_strings.h"

namespace ludo {
namespace {

// Signed, to compare directly with currentBidIndex; a table of five amounts would give 4.
constexpr int kLastBid = static_cast<int>(StaticStrings::bidValues.size()) - 1;

void usable(const Ref<Button>& button, bool on) {
    if (auto* b = button.get()) b->interactable = on;
}
void lit(const Ref<Image>& image, bool on) {
    if (auto* i = image.get()) i->setEnabled(on);
}

}  // namespace

void PrivateRoomGame::Start() {
    usable(PlusButton, true);
    usable(MinusButton, false);
    buttonClick(0);
}

void PrivateRoomGame::OnDisable() {
    // Runs before the index returns to 0, so BetAmount keeps the amount last chosen after the
    // panel closes.
    UpdateBid(true);
    currentBidIndex = 0;
}

void PrivateRoomGame::buttonClick(int value) {
    // Values outside 0 to 3 leave the stored colour and the highlights unchanged.
    if (value < 0 || value > 3) return;
    GameManager::Instance(engine()).colorSelection = static_cast<GameManager::PawnColor>(value);
    lit(BlueSelectImg, value == 0);
    lit(GreenSelectImg, value == 1);
    lit(RedSelectImg, value == 2);
    lit(YellowSelectImg, value == 3);
}

void PrivateRoomGame::IncreaseBid() {
    if (currentBidIndex >= kLastBid) return;
    ++currentBidIndex;
    UpdateBid(true);
}

void PrivateRoomGame::DecreaseBid() {
    if (currentBidIndex <= 0) return;
    --currentBidIndex;
    UpdateBid(true);
}

void PrivateRoomGame::UpdateBid(bool changeBidInGM) {
    const auto i = static_cast<std::size_t>(currentBidIndex);
    // The index is not checked here, so it must lie within both bidValuesStrings and bidValues.
    if (auto* label = bidText.get()) label->text = StaticStrings::bidValuesStrings[i];
    if (changeBidInGM) GameManager::Instance(engine()).BetAmount = StaticStrings::bidValues[i];
    usable(MinusButton, currentBidIndex != 0);
    usable(PlusButton, currentBidIndex != kLastBid);
}

void PrivateRoomGame::ResetPlusMinus() {
    usable(PlusButton, true);
    usable(MinusButton, false);
}

}  // namespace ludo

/*
 * Looks up the local seat through GameManager on each update, collects what could be tapped, and
 * taps once such a chance has lasted thinkSeconds; waitedSince_ holds the start of the wait, with
 * -1 for none.
 */
#include "match/auto_player.h"

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {

void AutoPlayer::Update() {
    GameManager& gm = GameManager::Instance(engine());
    const auto me = static_cast<std::size_t>(gm.myPlayerIndex);
    if (!gm.isMyTurn || me >= gm.playerObjects.size()) {
        waitedSince_ = -1;
        return;
    }
    const auto& seat = *gm.playerObjects[me];
    Button* dice = seat.dice ? seat.dice->GetComponent<Button>() : nullptr;
    std::vector<Button*> pawns;
    for (ObjectRef pawn : seat.pawns)
        if (pawn)
            if (auto* p = pawn->GetComponent<LudoPawnController>(); p && p->highlight && p->highlight->activeSelf())
                if (auto* b = pawn->GetComponent<Button>(); b && b->interactable) pawns.push_back(b);
    const bool canRoll = dice && dice->interactable && dice->isActiveAndEnabled();
    if (!canRoll && pawns.empty()) {
        waitedSince_ = -1;
        return;
    }
    if (waitedSince_ < 0) waitedSince_ = engine().time();
    // The 1e-9 absorbs floating-point error, so a wait of exactly thinkSeconds counts as finished.
    if (engine().time() - waitedSince_ + 1e-9 < thinkSeconds) return;
    waitedSince_ = -1;
    ++taps;
    // A highlighted pawn goes before the dice, because the roll behind it still has to be played.
    if (!pawns.empty())
        pawns[static_cast<std::size_t>(engine().random().range(0, static_cast<int>(pawns.size())))]->Click();
    else
        dice->Click();
}

}  // namespace ludo

/*
 * Keeps two bet toggles and their plus buttons in step: a choice passes through choose, which
 * fixes both toggles until ResetBtns releases them and turns both plus buttons off.
 */
#include "lobby/select_single_bet.h"

namespace ludo {
namespace {

void set(const Ref<Toggle>& toggle, bool on, bool usable) {
    if (auto* t = toggle.get()) {
        t->setIsOn(on);
        t->interactable = usable;
    }
}
void usable(const Ref<Button>& button, bool on) {
    if (auto* b = button.get()) b->interactable = on;
}

}  // namespace

// Frees the toggles only; the plus buttons keep the state they already have.
void SelectSingleBet::Start() {
    set(toggle1, false, true);
    set(toggle2, false, true);
}

void SelectSingleBet::choose(const Ref<Toggle>& on, const Ref<Toggle>& off, const Ref<Button>& plus) {
    set(on, true, false);
    set(off, false, false);
    // The other option's plus button is not touched here.
    usable(plus, true);
}

void SelectSingleBet::ResetBtns() {
    set(toggle1, false, true);
    set(toggle2, false, true);
    usable(panel1plusBtn, false);
    usable(panel2plusBtn, false);
}

}  // namespace ludo

#include "rules/ludo_path_object_controller.h"

#include <algorithm>

#include "platform/engine/ui_elements.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {

void LudoPathObjectController::Start() {
    // Squares are anchors only; the board picture shows them.
    if (auto* image = gameObject().GetComponent<Image>()) image->setEnabled(false);
}

void LudoPathObjectController::AddPawn(LudoPawnController& pawn) { pawns.emplace_back(&pawn); }

void LudoPathObjectController::RemovePawn(LudoPawnController& pawn) {
    Ref<LudoPawnController> ref(&pawn);
    auto it = std::find(pawns.begin(), pawns.end(), ref);
    if (it != pawns.end()) pawns.erase(it);
}

std::vector<LudoPawnController*> LudoPathObjectController::livePawns() const {
    std::vector<LudoPawnController*> out;
    for (const auto& ref : pawns)
        if (auto* p = ref.get()) out.push_back(p);
    return out;
}

// The three below walk the list in place: the move checks ask them for every square passed.
int LudoPathObjectController::count() const {
    int n = 0;
    for (const auto& ref : pawns)
        if (ref.get()) ++n;
    return n;
}

LudoPawnController* LudoPathObjectController::first() const {
    for (const auto& ref : pawns)
        if (auto* p = ref.get()) return p;
    return nullptr;
}

bool LudoPathObjectController::contains(const LudoPawnController& pawn) const {
    for (const auto& ref : pawns)
        if (ref.get() == &pawn) return true;
    return false;
}

}  // namespace ludo

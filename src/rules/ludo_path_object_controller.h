// One square of the drawn board: an invisible anchor that knows which pawns stand on it, in
// arrival order. Track squares are shared by all four board positions.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace ludo {

class LudoPawnController;

class LudoPathObjectController : public Component {
public:
    // Arrival order; index 0 is the square's first pawn (the one the blocking test looks at).
    std::vector<Ref<LudoPawnController>> pawns;
    bool isProtectedPlace = false;

    void AddPawn(LudoPawnController& pawn);
    // Removes the first occurrence; nothing when the pawn is not here.
    void RemovePawn(LudoPawnController& pawn);

    // The live pawns (a destroyed pawn reads as none and is skipped).
    std::vector<LudoPawnController*> livePawns() const;
    int count() const;
    LudoPawnController* first() const;
    bool contains(const LudoPawnController& pawn) const;
    Vec2 anchor() const { return gameObject().rect().anchoredPosition; }

protected:
    void Start() override;
};

}  // namespace ludo

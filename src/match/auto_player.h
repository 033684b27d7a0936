// Plays the local seat by itself: taps the dice when it may roll and a random highlighted pawn
// when it must choose, after a short think time. Used by `ludo --autoplay` and the simulators;
// taps go through the same buttons a player presses.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class AutoPlayer : public Component {
public:
    double thinkSeconds = 0.3;
    int taps = 0;  // dice and pawn taps made so far

protected:
    void Update() override;

private:
    double waitedSince_ = -1;
};

}  // namespace ludo

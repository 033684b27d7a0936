// Writes the invitation reward into the label on its own object: "Earn <coins> coins".
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class InviteRewardTextScript : public Component {
protected:
    void Start() override;
};

}  // namespace ludo

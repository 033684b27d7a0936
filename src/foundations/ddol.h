// Keeps the scene object it sits on alive across scene loads.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class DDOL : public Component {
protected:
    void Awake() override { gameObject().DontDestroyOnLoad(); }
};

}  // namespace ludo

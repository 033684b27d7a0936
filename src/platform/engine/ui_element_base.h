// The bases of the UI elements: what sits under the pointer, and what the player can operate.
#pragma once

#include "platform/engine/component.h"

namespace ludo {

// Elements that can sit under the pointer. raycastTarget false lets the pointer pass through.
class Graphic : public Component {
public:
    bool raycastTarget = true;
};

class Selectable : public Component {
public:
    bool interactable = true;
};

}  // namespace ludo

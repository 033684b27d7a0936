// The seat information window, opened from a seat's picture.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

class PlayerInfoController : public Component {
public:
    ObjectRef window;
    ObjectRef avatar;      // Image
    ObjectRef playername;  // Label
    int index = 0;
    PicturePtr defaultAvatar;

    void ShowPlayerInfo(int seatIndex);
};

}  // namespace ludo

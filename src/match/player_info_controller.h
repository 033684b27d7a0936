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

    // `panelIndex` numbers the table's panels in use from the local player's (0). The window shows
    // the seat sitting at that panel: seat indices follow the sorted identifiers, not the panels.
    void ShowPlayerInfo(int panelIndex);
};

}  // namespace ludo

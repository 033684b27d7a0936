// The avatar panel of one screen position at the match table.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class PlayerAvatarController : public Component {
public:
    ObjectRef Name;            // carries a Label
    ObjectRef Avatar;          // carries an Image
    ObjectRef leftRoomObject;  // "player left" marker
    ObjectRef MainObject;      // the panel body
    ObjectRef Crown;
    ObjectRef Position;        // finishing-place badge (Image)
    std::vector<PicturePtr> PositionSprites;
    ObjectRef MissCounterObj;   // may be absent
    ObjectRef missCounterTxt;   // Label; may be absent
    bool Active = true;
    bool finished = false;
    Ref<SoundSource> PlayerLeftRoomAudio;
    // Remaining misses of the local player (the board controller's DiceMissTarget − DiceMiss);
    // the table wires it, since the counter belongs to the local panel only.
    std::function<int()> remainingMisses;

    void PlayerLeftRoom();
    void setPositionSprite(int place);
    void PlayerFinishedGame() {}
    void setName(const std::string& name);
    void setAvatar(const PicturePtr& picture);

protected:
    void Update() override;
};

}  // namespace ludo

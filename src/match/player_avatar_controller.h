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
    // Shows the seat's picture. Two panels never show one picture: when another shown panel has
    // it already, this one takes the first shared avatar no other panel shows.
    void setAvatar(const PicturePtr& picture);
    // Rings the panel and the avatar in the seat's colour (the table calls it as it lays out the
    // colours). The first call makes the rings: the panel body becomes the ring around a face of
    // its old colour, and a disc goes behind the avatar.
    void setSeatColor(Color color);
    ObjectRef PanelFace;   // made by setSeatColor
    ObjectRef AvatarRing;  // made by setSeatColor

protected:
    void Update() override;
    // The counter shows what it should until the misses change, which no passed-over frame does.
    std::uint64_t SkippableFrames(double) const override;

private:
    int shownMisses_ = -1;  // what missCounterTxt shows
};

}  // namespace ludo

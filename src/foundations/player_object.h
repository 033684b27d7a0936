// One seat of a running match.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundations/my_player_data.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene_object.h"

namespace ludo {

class PlayerObject {
public:
    // A human's statistics are asked of the player-data service (they arrive later); a bot (id
    // containing "_BOT") gets made-up statistics at once.
    PlayerObject(Engine& engine, std::string name, std::string id, PicturePtr avatar);
    PlayerObject(const PlayerObject&) = delete;
    PlayerObject& operator=(const PlayerObject&) = delete;

    ObjectRef dice;
    std::array<ObjectRef, 4> pawns;
    ObjectRef homeLockObjects;
    bool canEnterHome = false;
    std::string name;
    PicturePtr avatar;
    std::string id;
    ObjectRef timer;
    bool isActive = true;
    ObjectRef AvatarObject;
    ObjectRef ChatBubble;
    ObjectRef ChatBubbleText;
    ObjectRef ChatbubbleImage;
    MyPlayerData data;
    bool isBot = false;
    int finishedPawns = 0;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // bounds the user-data callback
};

}  // namespace ludo

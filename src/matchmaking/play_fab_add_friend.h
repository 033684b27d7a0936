// The add-friend control of the match's player menu: befriends the first other player of the room
// and tells the room (event 192, which nobody acts on).
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class PlayFabAddFriend : public Component {
public:
    static constexpr std::uint8_t AddFriendNotice = 192;

    ObjectRef menuObject;

    void AddFriend();
    void showMenu();
    void hideMenu();

private:
    void play(const std::string& state);
};

}  // namespace ludo

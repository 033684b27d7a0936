// The small player menu of the match: hides its add-friend control when the opponent already is a
// friend (and in offline games, where there is nobody to befriend).
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class CheckIfPlayerIsFriend : public Component {
public:
    ObjectRef AddFriendButton;
    ObjectRef mainObject;

    // Hides the control and shrinks the menu to the height without it.
    static void hideAddFriend(ObjectRef button, ObjectRef menu);

protected:
    void Start() override;
};

}  // namespace ludo

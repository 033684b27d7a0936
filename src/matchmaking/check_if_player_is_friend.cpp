/*
 * Decides at match start whether the player menu offers the add-friend control. It publishes the
 * menu and button through GameManager, then hides the button offline or once the friends list
 * turns out to hold the opponent.
 */
#include "matchmaking/check_if_player_is_friend.h"

#include "foundations/game_manager.h"
#include "platform/services/services.h"

namespace ludo {
namespace {
constexpr float kMenuHeightWithoutAddFriend = 260;
}

void CheckIfPlayerIsFriend::hideAddFriend(ObjectRef button, ObjectRef menu) {
    if (button) button->SetActive(false);
    if (menu) menu->rect().sizeDelta.y = kMenuHeightWithoutAddFriend;
}

void CheckIfPlayerIsFriend::Start() {
    GameManager& gm = GameManager::Instance(engine());
    // Stored before the early returns below; PlayFabAddFriend reads both references to hide the
    // same control after a friend was added.
    gm.smallMenu = mainObject;
    gm.friendButtonMenu = AddFriendButton;
    if (gm.offlineMode) {
        hideAddFriend(AddFriendButton, mainObject);
        return;
    }
    Services& services = engine().Instance<Services>();
    if (!services.playerData) return;
    // The friends list arrives later, when this component may be gone, so the callback goes
    // through a Ref and checks it.
    Ref<CheckIfPlayerIsFriend> self = this;
    services.playerData->getFriendsList(
        true,
        [self](const std::vector<FriendInfo>& friends) {
            auto* c = self.get();
            if (!c) return;
            auto room = c->engine().Instance<Services>().room;
            if (!room) return;
            const auto others = room->otherPlayers();
            if (others.empty()) return;
            // Only the first other player is compared; his nickname is the identifier the friends
            // list holds.
            for (const FriendInfo& f : friends)
                if (f.FriendPlayFabId == others.front().nickName) {
                    hideAddFriend(c->AddFriendButton, c->mainObject);
                    return;
                }
        },
        [](const PlayerDataError&) {}, lifetime());
}

}  // namespace ludo

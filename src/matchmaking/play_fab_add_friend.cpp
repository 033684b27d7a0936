/*
 * Plays the player menu's show and hide animations and befriends the first other player in the
 * room. After the service confirms, the add-friend control is hidden through the references
 * CheckIfPlayerIsFriend stored in GameManager.
 */
#include "matchmaking/play_fab_add_friend.h"

#include "foundations/game_manager.h"
#include "matchmaking/check_if_player_is_friend.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"

namespace ludo {

void PlayFabAddFriend::play(const std::string& state) {
    if (menuObject)
        if (auto* animator = menuObject->GetComponent<Animator>()) animator->Play(state);
}

void PlayFabAddFriend::showMenu() { play("ShowMenuAnimation"); }
void PlayFabAddFriend::hideMenu() { play("hideMenuAnimation"); }

void PlayFabAddFriend::AddFriend() {
    // Runs before the checks, so the menu closes even when no friend can be added.
    play("hideMenuAnimation");
    GameManager& gm = GameManager::Instance(engine());
    if (gm.offlineMode) return;
    Services& services = engine().Instance<Services>();
    if (!services.room) return;
    services.room->raiseEvent(AddFriendNotice, std::int32_t{1});
    const auto others = services.room->otherPlayers();
    if (others.empty() || !services.playerData) return;
    Engine* e = &engine();
    // The callback takes the engine and a lifetime mark instead of this, which may be destroyed
    // before the answer comes.
    std::weak_ptr<void> alive = lifetime();
    services.playerData->addFriend(
        others.front().nickName,
        [e, alive] {
            if (alive.expired()) return;
            GameManager& g = GameManager::Instance(*e);
            // Read when the answer arrives, so it acts on the menu registered at that moment.
            CheckIfPlayerIsFriend::hideAddFriend(g.friendButtonMenu, g.smallMenu);
        },
        [](const PlayerDataError&) {}, lifetime());
}

}  // namespace ludo

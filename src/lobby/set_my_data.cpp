/*
 * Fills the player's own card from GameManager: enabling the component writes the name and entry
 * amount and hides the back button, while MatchPlayer sets the picture and resets the seats.
 */
#include "lobby/set_my_data.h"

#include "foundations/game_manager.h"
#include "lobby/control_avatars.h"
#include "matchmaking/play_fab_manager.h"

namespace ludo {

void SetMyData::OnEnable() {
    setBackButton(false);
    GameManager& gm = GameManager::Instance(engine());
    if (auto* label = name.get()) label->text = gm.GetPlayerName();
    // An amount of 0 reads "Free Game"; 250 reads "Entry Coin : 250".
    if (auto* label = amount.get())
        label->text = gm.BetAmount == 0 ? std::string("Free Game") : "Entry Coin : " + std::to_string(gm.BetAmount);
}

void SetMyData::MatchPlayer() {
    GameManager& gm = GameManager::Instance(engine());
    if (auto* picture = avatar.get()) {
        // The player's own picture comes first, then a random one from the manager; with neither,
        // the image keeps what it shows.
        if (gm.avatarMy)
            picture->picture = gm.avatarMy;
        else if (auto* manager = gm.playfabManager.get())
            picture->picture = manager->GetRandomSprite();
    }
    ControlAvatars* seats = controlAvatars ? controlAvatars->GetComponent<ControlAvatars>() : nullptr;
    if (seats)
        seats->reset();
    else
        engine().log().warning("matching screen without its seats");
}

void SetMyData::setBackButton(bool active) {
    if (backButton) backButton->SetActive(active);
}

}  // namespace ludo

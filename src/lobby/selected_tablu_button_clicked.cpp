/*
 * Takes a table click through to a challenge, an offline game or random matchmaking, with
 * GameManager carrying the chosen table to the later steps. The checks run in a fixed order: coins
 * first, then a pending friend invitation, then offline mode.
 */
#include "lobby/selected_tablu_button_clicked.h"

#include "foundations/game_manager.h"
#include "lobby/init_menu_script.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void SelectedTabluButtonClicked::Start() {
    if (auto* button = gameObject().GetComponent<Button>()) {
        button->onClick.removeAll();
        // The handler holds a handle rather than a bare pointer, so a click after this component
        // is gone does nothing.
        Ref<SelectedTabluButtonClicked> self(this);
        button->onClick.add([self] {
            if (auto* me = self.get()) me->startGame();
        });
    }
}

void SelectedTabluButtonClicked::startGame() {
    GameManager& gm = GameManager::Instance(engine());
    gm.GameScene = "GameScene";
    gm.requiredPlayers = tableNumber;
    // Coins equal to the fee are enough. A refusal leaves BetAmount as it was, though
    // requiredPlayers already holds this table's count.
    if (gm.GetCoins() < fee) {
        if (gm.dialog) gm.dialog->SetActive(true);
        return;
    }
    PlayFabManager* manager = gm.playfabManager.get();
    gm.BetAmount = fee;
    if (gm.inviteFriendActivated) {
        if (auto* menu = gm.initMenuScript.get()) menu->backToMenuFromTableSelect();
        // A fee of 500 at a table for 4 is sent as "500;4".
        if (manager)
            manager->challengeFriend(challengedFriendID, std::to_string(fee) + ";" + std::to_string(tableNumber));
        return;
    }
    if (gm.offlineMode) {
        // The flag keeps a second click from loading the scene again.
        if (!gm.gameSceneStarted) {
            engine().LoadScene("GameScene");
            gm.gameSceneStarted = true;
        }
        return;
    }
    if (manager)
        manager->startRandomGame();
    else
        engine().log().warning("no matchmaking manager: random table not started");
}

}  // namespace ludo

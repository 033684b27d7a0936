/*
 * Collects the table choices into GameManager and acts on them once a fresh balance arrives.
 * Showing the screen resets mode and amount and subscribes to balance answers; the buttons then
 * change colour, player count or bid. startGame sends a request and returns, and OnCoinsUpdated
 * later reads the shared choices, checks the funds and hands over to matchmaking. currentBidIndex
 * is the source for the bid label, BetAmount and the state of both step buttons.
 */
#include "lobby/game_configration_controller.h"

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/static_strings.h"
#include "lobby/backend_client.h"
#include "lobby/set_my_data.h"
#include "matchmaking/play_fab_manager.h"

namespace ludo {
namespace {

// Six amounts make the last index 5, which is where the plus button stops.
constexpr int kLastBid = static_cast<int>(StaticStrings::bidValues.size()) - 1;

void show(ObjectRef object, bool on) {
    if (object) object->SetActive(on);
}
void usable(const Ref<Button>& button, bool on) {
    if (auto* b = button.get()) b->interactable = on;
}

}  // namespace

void GameConfigrationController::OnEnable() {
    MyEventManager::Instance(engine()).OnCoinsUpdated.AddListener(this, &GameConfigrationController::OnCoinsUpdated);
    GameManager& gm = GameManager::Instance(engine());
    currentBidIndex = 0;
    gm.MyGameMode = MyGameMode::Classic;
    // A screen without stepping keeps this zero; a stepping one replaces it at once with the first
    // amount, 50.
    gm.BetAmount = 0;
    if (steps()) UpdateBid(true);
}

void GameConfigrationController::Start() {
    // The first run selects colour 0 and, on a player-count screen, two players, so play has valid
    // choices even if nothing is tapped.
    buttonClick(0);
    if (steps())
        ResetPlusMinus();
    else
        playerbuttonClick(2);
}

void GameConfigrationController::OnDisable() {
    // The holder may already be gone when the app closes.
    if (auto* events = engine().FindObjectOfType<MyEventManager>(true))
        events->OnCoinsUpdated.RemoveListener(this, &GameConfigrationController::OnCoinsUpdated);
    currentBidIndex = 0;
    // The screen goes back to its first amount, but false leaves BetAmount alone so that hiding
    // the screen does not change the table already chosen.
    if (steps()) UpdateBid(false);
}

void GameConfigrationController::buttonClick(int value) {
    GameManager::Instance(engine()).colorSelection = static_cast<GameManager::PawnColor>(value);
    if (value < 0 || value > 3) return;
    show(bluePawn, value == 0);
    show(redPawn, value == 1);
    show(greenPawn, value == 2);
    show(yellowPawn, value == 3);
}

void GameConfigrationController::playerbuttonClick(int value) {
    GameManager& gm = GameManager::Instance(engine());
    if (value == 2) {
        gm.MyGameType = MyGameType::TwoPlayer;
        show(_2Player, true);
        show(_4Player, false);
    } else if (value == 4) {
        gm.MyGameType = MyGameType::FourPlayer;
        show(_2Player, false);
        show(_4Player, true);
    }
}

void GameConfigrationController::ChangeGameMode(bool isActive, MyGameMode mode) {
    if (isActive) GameManager::Instance(engine()).MyGameMode = mode;
}

void GameConfigrationController::IncreaseBid() {
    if (currentBidIndex >= kLastBid) return;
    ++currentBidIndex;
    UpdateBid(true);
}

void GameConfigrationController::DecreaseBid() {
    if (currentBidIndex <= 0) return;
    --currentBidIndex;
    UpdateBid(true);
}

// Callers must keep currentBidIndex within 0 to 5, as both tables are indexed unchecked. Index 2
// writes the third label and a BetAmount of 200 and leaves both buttons usable; at either end the
// button leading outwards is disabled.
void GameConfigrationController::UpdateBid(bool changeBidInGM) {
    const auto i = static_cast<std::size_t>(currentBidIndex);
    if (auto* label = bidText.get()) label->text = StaticStrings::bidValuesStrings[i];
    if (changeBidInGM) GameManager::Instance(engine()).BetAmount = StaticStrings::bidValues[i];
    usable(MinusButton, currentBidIndex != 0);
    usable(PlusButton, currentBidIndex != kLastBid);
}

void GameConfigrationController::ResetPlusMinus() {
    // Only the buttons change here; the index is put back to 0 by OnEnable and OnDisable.
    if (!steps()) return;
    usable(PlusButton, true);
    usable(MinusButton, false);
}

void GameConfigrationController::bottomBtnClick() {
    if (!steps()) return;
    usable(PlusButton, false);
    usable(MinusButton, false);
}

void GameConfigrationController::startGame() { requestCoins(engine(), GetCoin::Game); }

// Marks the coming private table as one to create, undoing the flag that joining by code sets.
void GameConfigrationController::setCreatedProvateRoom() { GameManager::Instance(engine()).JoinedByID = false; }

void GameConfigrationController::HideThisScreen() { gameObject().SetActive(false); }

void GameConfigrationController::showMessage(const std::string& text) {
    MyEventManager::Instance(engine()).ShowMessage.Dispatch(text, false);
}

void GameConfigrationController::OnCoinsUpdated(GetCoin getCoin) {
    // Balance answers for other purposes, such as the menu's Lobby refresh, arrive on the same
    // event and must not seat the player.
    if (getCoin != GetCoin::Game || !isActiveAndEnabled()) return;
    GameManager& gm = GameManager::Instance(engine());
    const int coins = gm.GetCoins();
    // In 64 bits: the join-by-code sentinel amount is the largest 32-bit integer.
    if (static_cast<long long>(coins) + gm.GetBonus() < gm.BetAmount) {
        showMessage("You do not have enough balance");
        return;
    }
    PlayFabManager* manager = gm.playfabManager.get();
    if (gm.MyGameType != MyGameType::Private) {
        if (manager)
            manager->startRandomGame();
        else
            engine().log().warning("no matchmaking manager: random table not started");
        return;
    }
    // Private rooms need the amount in main coins alone, so the same 60 coins against a bet of 100
    // end in the message below.
    if (coins >= gm.BetAmount) {
        // When joining by code, the code dialog has already asked for the room, so no room is
        // created.
        if (!gm.JoinedByID) {
            if (manager)
                manager->CreatePrivateRoom();
            else
                engine().log().warning("no matchmaking manager: private room not created");
        }
        // Creator and joiner both go on to the matching screen through their own card.
        if (ObjectRef card = gm.matchPlayerObject)
            if (auto* own = card->GetComponent<SetMyData>()) own->MatchPlayer();
        return;
    }
    showMessage("For playing in private mode you must have main coins!");
}

}  // namespace ludo

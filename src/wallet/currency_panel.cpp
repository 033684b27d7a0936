/*
 * Fills two labels from stored values: coins from GameManager and the bonus from the preferences.
 * Awake resolves the labels, Start fills them once, and from then on the OnCoinsUpdated event
 * repeats the fill. A tap only asks the backend client for new values; the labels change when that
 * event arrives.
 */
#include "wallet/currency_panel.h"

#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "wallet/wallet_lists.h"

namespace ludo {

namespace {
Ref<Label> childLabel(SceneObject& parent, const char* name) {
    if (ObjectRef child = parent.findChild(name)) return child->GetComponent<Label>();
    return {};
}
}  // namespace

void CurrencyPanel::Awake() {
    if (!Coins) Coins = childLabel(gameObject(), "TextGoldCoin");
    if (!Bonus) Bonus = childLabel(gameObject(), "TextBonusCoin");
}

void CurrencyPanel::Start() { OnCoinsUpdated(GetCoin::Lobby); }

void CurrencyPanel::OnEnable() {
    MyEventManager::Instance(engine()).OnCoinsUpdated.AddListener(this, &CurrencyPanel::OnCoinsUpdated);
}

void CurrencyPanel::OnDisable() {
    // LiveEvents may return null at shutdown, and then there is nothing to unsubscribe from.
    if (auto* events = LiveEvents(engine())) events->OnCoinsUpdated.RemoveListener(this, &CurrencyPanel::OnCoinsUpdated);
}

void CurrencyPanel::OnCoinsUpdated(GetCoin) {
    if (Bonus) {
        // Before the backend ever reported a bonus (offline) there is none: 0, like the coins.
        const std::string bonus = PrefManager::Instance(engine()).GetStringPref(StaticStrings::Bonus);
        Bonus->text = bonus.empty() ? "0" : bonus;
    }
    if (Coins) Coins->text = std::to_string(GameManager::Instance(engine()).GetCoins());
}

void CurrencyPanel::OnBonusClicked() { APIManager::Instance(engine()).UpdateCoins(GetCoin::Lobby); }

}  // namespace ludo

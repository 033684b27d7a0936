/*
 * Shows the balances and the transaction list, each refreshed by its own event. ShowWallet clears
 * the old rows, asks for the history and fills in the balances from stored values without waiting
 * for an answer. The history answer then goes to UpdateTransactionHistory, which rebuilds the
 * rows.
 */
#include "wallet/wallet_popup.h"

#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "wallet/transaction_item.h"

namespace ludo {

void WalletPopup::OnEnable() {
    auto& events = MyEventManager::Instance(engine());
    events.OnCoinsUpdated.AddListener(this, &WalletPopup::UpdateBalance);
    events.OnTransactionFetched.AddListener(this, &WalletPopup::UpdateTransactionHistory);
}

void WalletPopup::OnDisable() {
    if (auto* events = LiveEvents(engine())) {
        events->OnCoinsUpdated.RemoveListener(this, &WalletPopup::UpdateBalance);
        events->OnTransactionFetched.RemoveListener(this, &WalletPopup::UpdateTransactionHistory);
    }
}

void WalletPopup::ShowWallet() {
    // Drawn over whatever was opened before it.
    gameObject().SetAsLastSibling();
    // Enabling subscribes to both events, so it must come before the fetch.
    gameObject().SetActive(true);
    ClearRows(ContentHolder);
    if (onRowsChanged) onRowsChanged();
    APIManager::Instance(engine()).FetchTransactionHistory();
    UpdateBalance(GetCoin::Lobby);
}

void WalletPopup::UpdateBalance(GetCoin) {
    if (Balance) Balance->text = std::to_string(GameManager::Instance(engine()).GetCoins());
    showPromoBalance();
}

void WalletPopup::showPromoBalance() {
    if (PromoBalance) PromoBalance->text = PrefManager::Instance(engine()).GetStringPref(StaticStrings::Bonus);
}

void WalletPopup::UpdateTransactionHistory(std::vector<TransactionResponseData>& rows) {
    ClearRows(ContentHolder);
    // Without a container or a row template no rows are made, but the callback and the bonus below
    // still run.
    if (ContentHolder && TransactionItem)
        for (const auto& record : rows) {
            ObjectRef row = TransactionItem(engine(), ContentHolder);
            if (!row) continue;
            // ludo:: names the component class, which the member TransactionItem hides here.
            if (auto* item = row->GetComponent<ludo::TransactionItem>()) item->SetTransactionData(record);
        }
    if (onRowsChanged) onRowsChanged();
    // Reads the stored bonus again, so it is refreshed by the history answer as well as by a
    // balance update.
    showPromoBalance();
}

void WalletPopup::ShowPromoPopup() {
    MyEventManager::Instance(engine()).ShowMessage.Dispatch(
        "Bonus coins is only applicable for playing games. It cannot be withdrawn.", false);
}

}  // namespace ludo

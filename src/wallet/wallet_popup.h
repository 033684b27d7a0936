// The wallet: main and bonus balance and the transaction history, fetched afresh at each showing.
// The component sits on the popup's root object: showing and hiding it is (de)activating that
// object, and it listens to the balance and history answers only while shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundations/api_records.h"
#include "foundations/enums.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "wallet/wallet_lists.h"

namespace ludo {

class WalletPopup : public Component {
public:
    ObjectRef ContentHolder;
    RowTemplate TransactionItem;  // makes a row carrying a TransactionItem component
    Ref<Label> Balance;
    Ref<Label> PromoBalance;
    // Called after the rows changed (the scene lays the list out and shows its empty text).
    std::function<void()> onRowsChanged;

    void ShowWallet();
    void UpdateBalance(GetCoin getCoin);
    void UpdateTransactionHistory(std::vector<TransactionResponseData>& rows);
    void ShowPromoPopup();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void showPromoBalance();
};

}  // namespace ludo

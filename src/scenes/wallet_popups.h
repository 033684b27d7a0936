// The wallet popups of "MenuScene" and the coins strip of the lobby screens.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/rect_transform.h"
#include "wallet/currency_panel.h"
#include "wallet/deposit_popup.h"
#include "wallet/game_history_popup.h"
#include "wallet/kyc_popup.h"
#include "wallet/wallet_popup.h"
#include "wallet/withdrawal_popup.h"

namespace ludo {

// Each popup's root object carries its component; the menu opens one with the component's show
// operation (ShowWallet, ShowDepositPopup, ShowKYCPopup, ShowWithdrawalPopup, ShowGameHistory).
struct WalletPopups {
    ObjectRef walletPopup, depositPopup, kycPopup, withdrawalPopup, gameHistoryPopup;
    Ref<WalletPopup> wallet;
    Ref<DepositPopup> deposit;
    Ref<KYCPopup> kyc;
    Ref<WithdrawalPopup> withdrawal;
    Ref<GameHistoryPopup> gameHistory;
};

// Builds the popups under parent, each hidden until the menu shows it.
WalletPopups BuildWalletPopups(Engine& engine, ObjectRef parent);

// The coins strip (`CurrencyPanel`) of a lobby screen, laid out at rect inside parent.
ObjectRef BuildCurrencyPanel(Engine& engine, ObjectRef parent, const RectTransform& rect);

}  // namespace ludo

// The wallet popups of "MenuScene" and the coins strip of the lobby screens.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/rect_transform.h"

namespace ludo {

struct WalletPopups {
    ObjectRef walletPopup, depositPopup, kycPopup, withdrawalPopup, gameHistoryPopup;
};

// Builds the popups under parent, each hidden until the menu shows it.
WalletPopups BuildWalletPopups(Engine& engine, ObjectRef parent);

// The coins strip (`CurrencyPanel`) of a lobby screen, laid out at rect inside parent.
ObjectRef BuildCurrencyPanel(Engine& engine, ObjectRef parent, const RectTransform& rect);

}  // namespace ludo

#include "scenes/wallet_popups.h"

namespace ludo {

WalletPopups BuildWalletPopups(Engine&, ObjectRef) { return {}; }

ObjectRef BuildCurrencyPanel(Engine&, ObjectRef, const RectTransform&) { return {}; }

}  // namespace ludo

// The coins strip of the lobby screens: main coins and the bonus, as the backend last reported
// them. Shows the stored values when it first runs and again after every balance refresh while it
// is shown; a tap on the bonus asks for a refresh.
#pragma once

#include "foundations/enums.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class CurrencyPanel : public Component {
public:
    // When unset, found among the direct children named "TextGoldCoin" and "TextBonusCoin".
    Ref<Label> Coins;
    Ref<Label> Bonus;

    // Listener of OnCoinsUpdated while shown, whatever place asked for the refresh.
    void OnCoinsUpdated(GetCoin getCoin);
    void OnBonusClicked();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ludo

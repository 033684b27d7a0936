// The withdrawal popup: shows the stored payout methods, checks the amount against the main coins
// and the backend's limits, and sends the request. The component sits on the popup's root object
// and listens to the payout details while shown; the backend client hides it when the
// withdrawal's answer arrives (APIManager::hideWithdrawalPopup, set when the component first
// runs), and every hiding asks for a fresh balance.
#pragma once

#include <functional>
#include <vector>

#include "foundations/api_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class WithdrawalPopup : public Component {
public:
    Ref<InputField> InputAmount;
    // One toggle per payout method; the chosen toggle's object name is the method's code.
    Ref<ToggleGroup> ToggleWithdrawMethod;
    ObjectRef BankDetails, PaytmDetails, UPIDetails;
    Ref<Label> TextBankDetails, TextPaytmDetails, TextUPIDetails;
    // Called after the method panels were shown or hidden (the scene lays them out).
    std::function<void()> onPanelsChanged;

    void ShowWithdrawalPopup();
    void OnKYCDetailsFetched(std::vector<KYCDetailsData>& list);
    void OnWithdrawClicked();
    void Hide();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void hidePanels();
};

}  // namespace ludo

// The payout (KYC) details popup: shows the stored details, checks a bank payout's fields and
// sends every field to the backend. The component sits on the popup's root object and listens to
// the details answers while shown. ShowKYCPanel opens it from anywhere (a withdrawal without
// payout details): that listener is taken when the component first runs, so add the component
// while its object is active and hide the object afterwards.
#pragma once

#include <vector>

#include "foundations/api_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class KYCPopup : public Component {
public:
    Ref<InputField> InputPANNumber;
    Ref<InputField> InputName;
    Ref<InputField> InputBankName;
    Ref<InputField> InputAccountNo;
    Ref<InputField> InputConfirmAccountNo;
    Ref<InputField> InputIFSC;
    Ref<InputField> InputPaytmId;
    Ref<InputField> InputUPDId;  // the UPI id

    void ShowKYCPopup();
    void OnKYCDetailsFetched(std::vector<KYCDetailsData>& list);
    void AddBank();
    void OnKYCDetailsAdded(KYCDetailsResponse& response);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ludo

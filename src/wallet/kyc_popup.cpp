/*
 * Loads the stored payout details into the input fields and sends the edited ones back. Showing
 * the popup requests the details and the answer fills the fields; AddBank validates and submits,
 * and OnKYCDetailsAdded reports the result as a message. The two answer events are heard only
 * while the popup is enabled, whereas the request to open it is heard from Awake onwards.
 */
#include "wallet/kyc_popup.h"

#include <string>
#include <utility>

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"
#include "wallet/wallet_lists.h"

namespace ludo {

namespace {
std::string textOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
void setText(const Ref<InputField>& field, const std::string& text) {
    if (field) field->setText(text);
}
// Characters, not bytes, of UTF-8 text.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is the two bytes C3 A9
    // and counts as one.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

void KYCPopup::Awake() {
    // OnDisable does not remove this listener, since the popup has to hear the request while
    // hidden.
    keepConnection(MyEventManager::Instance(engine()).ShowKYCPanel.AddListener(this, &KYCPopup::ShowKYCPopup));
}

void KYCPopup::OnEnable() {
    auto& events = MyEventManager::Instance(engine());
    events.OnKYCDetailsFetched.AddListener(this, &KYCPopup::OnKYCDetailsFetched);
    events.OnKYCDetailsAdded.AddListener(this, &KYCPopup::OnKYCDetailsAdded);
}

void KYCPopup::OnDisable() {
    if (auto* events = LiveEvents(engine())) {
        events->OnKYCDetailsFetched.RemoveListener(this, &KYCPopup::OnKYCDetailsFetched);
        events->OnKYCDetailsAdded.RemoveListener(this, &KYCPopup::OnKYCDetailsAdded);
    }
}

void KYCPopup::ShowKYCPopup() {
    // Drawn over whatever was opened before it.
    gameObject().SetAsLastSibling();
    // Enabling first subscribes to the details event, so the answer to the fetch below finds its
    // listener.
    gameObject().SetActive(true);
    APIManager::Instance(engine()).FetchKYCDetails();
}

void KYCPopup::OnKYCDetailsFetched(std::vector<KYCDetailsData>& list) {
    // Each record overwrites the fields, so the last one wins, and an empty list leaves them as
    // they are. The confirmation field is not filled, so a bank payout needs the account number
    // typed again.
    for (const auto& record : list) {
        setText(InputAccountNo, record.account);
        setText(InputBankName, record.bankname);
        setText(InputIFSC, record.ifsc);
        setText(InputName, record.name);
        setText(InputPANNumber, record.panno);
        setText(InputPaytmId, record.paytm_id);
        setText(InputUPDId, record.upi_id);
    }
}

void KYCPopup::AddBank() {
    auto& events = MyEventManager::Instance(engine());
    const std::string pan = textOf(InputPANNumber), name = textOf(InputName), bank = textOf(InputBankName),
                      account = textOf(InputAccountNo), ifsc = textOf(InputIFSC), paytm = textOf(InputPaytmId),
                      upi = textOf(InputUPDId);
    // Either of these two ids is enough by itself: with one filled in, the bank checks are
    // skipped, the PAN length included.
    if (paytm.empty() && upi.empty()) {
        const char* failure = nullptr;
        // An empty PAN passes; one of 9 characters is refused. The chain keeps the first failure
        // only.
        if (!pan.empty() && characters(pan) != 10)
            failure = "Invalid PAN Number";
        else if (name.empty())
            failure = "Enter name";
        else if (bank.empty())
            failure = "Enter bank name";
        else if (account.empty())
            failure = "Fill account number";
        else if (account != textOf(InputConfirmAccountNo))
            failure = "Account Number do not match";
        else if (ifsc.empty())
            failure = "Enter IFSC code";
        if (failure) return events.ShowMessage.Dispatch(failure, false);
    }
    APIManager::Instance(engine()).AddKYCDetails({{KYCKey::name, name},
                                                  {KYCKey::bankname, bank},
                                                  {KYCKey::account, account},
                                                  {KYCKey::ifsc, ifsc},
                                                  {KYCKey::panno, pan},
                                                  {KYCKey::paytm_id, paytm},
                                                  {KYCKey::upi_id, upi}});
}

void KYCPopup::OnKYCDetailsAdded(KYCDetailsResponse& response) {
    MyEventManager::Instance(engine()).ShowMessage.Dispatch(
        response.success == 1 ? "Account Details Added Succesfully" : "Unable to add Account Details\nPlease Try Again",
        false);
}

}  // namespace ludo

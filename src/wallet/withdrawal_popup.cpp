/*
 * Turns the fetched payout details into panels and runs the typed amount through a chain of checks
 * before a request leaves. ShowWithdrawalPopup activates the object before it fetches, so that the
 * listener added in OnEnable is there for the answer. An empty answer hides the popup again, while
 * a sent request leaves it open until the hook set in Awake is called.
 */
#include "wallet/withdrawal_popup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/parse_number.h"
#include "wallet/wallet_lists.h"

namespace ludo {

namespace {
void show(ObjectRef panel, const Ref<Label>& label, const std::string& text) {
    if (panel) panel->SetActive(true);
    if (label) label->text = text;
}
}  // namespace

void WithdrawalPopup::Awake() {
    // The API manager holds this hook and may outlast the popup, so the hook captures a Ref and
    // checks it at each call instead of keeping a bare `this`.
    Ref<WithdrawalPopup> self = this;
    APIManager::Instance(engine()).hideWithdrawalPopup = [self] {
        if (auto* popup = self.get()) popup->Hide();
    };
}

void WithdrawalPopup::OnEnable() {
    MyEventManager::Instance(engine()).OnKYCDetailsFetched.AddListener(this, &WithdrawalPopup::OnKYCDetailsFetched);
}

void WithdrawalPopup::OnDisable() {
    if (auto* events = LiveEvents(engine()))
        events->OnKYCDetailsFetched.RemoveListener(this, &WithdrawalPopup::OnKYCDetailsFetched);
    // Destruction can also lead here; the balance is asked for only when the popup was merely
    // hidden.
    if (isDestroyed()) return;
    if (auto* api = LiveApi(engine())) api->UpdateCoins(GetCoin::Lobby);
}

void WithdrawalPopup::hidePanels() {
    for (ObjectRef panel : {BankDetails, PaytmDetails, UPIDetails})
        if (panel) panel->SetActive(false);
    if (onPanelsChanged) onPanelsChanged();
}

void WithdrawalPopup::ShowWithdrawalPopup() {
    // Drawn over whatever was opened before it.
    gameObject().SetAsLastSibling();
    gameObject().SetActive(true);
    hidePanels();
    APIManager::Instance(engine()).FetchKYCDetails();
}

void WithdrawalPopup::Hide() { gameObject().SetActive(false); }

void WithdrawalPopup::OnKYCDetailsFetched(std::vector<KYCDetailsData>& list) {
    // A choice left from an earlier showing is dropped, so OnWithdrawClicked refuses until the
    // player picks a method again.
    if (ToggleWithdrawMethod) ToggleWithdrawMethod->SetAllTogglesOff();
    if (list.empty()) {
        MyEventManager::Instance(engine()).ShowMessage.Dispatch("Please Add KYC Details First", true);
        Hide();
        return;
    }
    for (const auto& record : list) {
        // A bank panel needs all four fields; a partly filled record shows none. The panels may be
        // filled from different records, and where two records carry the same method the later
        // one's text stays.
        if (!record.bankname.empty() && !record.account.empty() && !record.ifsc.empty() && !record.name.empty()) {
            std::string bank = record.bankname;
            std::transform(bank.begin(), bank.end(), bank.begin(), [](unsigned char c) { return std::toupper(c); });
            const std::string& account = record.account;
            // Of an account longer than five characters only the last four show: "123456789" ends
            // with 6789, while "12345" appears whole.
            show(BankDetails, TextBankDetails,
                 bank + "\nEnding With - " + (account.size() > 5 ? account.substr(account.size() - 4) : account));
        }
        if (!record.paytm_id.empty()) show(PaytmDetails, TextPaytmDetails, "PAYTM\n" + record.paytm_id);
        if (!record.upi_id.empty()) show(UPIDetails, TextUPIDetails, "UPI ID\n" + record.upi_id);
    }
    if (onPanelsChanged) onPanelsChanged();
}

void WithdrawalPopup::OnWithdrawClicked() {
    auto& events = MyEventManager::Instance(engine());
    const auto message = [&](const std::string& text) { events.ShowMessage.Dispatch(text, false); };
    Toggle* method = ToggleWithdrawMethod ? ToggleWithdrawMethod->firstActiveToggle() : nullptr;
    if (!method) return message("Please Choose Withdraw Options!");
    const std::string text = InputAmount ? InputAmount->text() : std::string();
    if (text.empty()) return message("Please enter coin to withdraw");
    const auto amount = parseNumber<int>(text, PlusSign::Accepted);
    if (!amount) return message("Please enter a valid number");
    if (*amount < 0) return message("Please provide a valid amount");
    // The balance is checked before the limits, so an amount above both the balance and the
    // maximum is answered with the balance message. Zero passes the sign check and this one and is
    // left to the minimum.
    if (*amount > GameManager::Instance(engine()).GetCoins())
        return message("Withdraw coins needs to be equal or less than your account balance!");
    APIManager& api = APIManager::Instance(engine());
    if (*amount < api.minWithdraw) return message("Minimum withdraw request is " + std::to_string(api.minWithdraw));
    if (*amount > api.maxWithdraw) return message("Maximum withdraw request is " + std::to_string(api.maxWithdraw));
    api.Withdraw({{"userid", PrefManager::Instance(engine()).GetStringPref(StaticStrings::UserId)},
                  {"amount", text},
                  {"getaway", method->gameObject().name()}});
}

}  // namespace ludo

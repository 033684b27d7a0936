/*
 * Shows the player's referral code and a list of pictures fetched from the backend. ShowReferPopup
 * asks for the data, and OnDisplayDataFetched rebuilds the list, one ReferPanelItem per entry,
 * each loading its own picture.
 */
#include "account/refer_popup.h"

#include "account/account_events.h"
#include "account/refer_panel_item.h"
#include "backend/api_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/services/http/http_client.h"

namespace ludo {

void ReferPopup::OnEnable() {
    MyEventManager::Instance(engine()).OnDisplayDataFetched.AddListener(this, &ReferPopup::OnDisplayDataFetched);
}

void ReferPopup::OnDisable() {
    if (auto* ev = account::liveEvents(engine())) ev->OnDisplayDataFetched.RemoveListener(this, &ReferPopup::OnDisplayDataFetched);
}

void ReferPopup::ShowReferPopup() {
    // The object is activated before the fetch because the listener for the answer is added in
    // OnEnable.
    gameObject().SetActive(true);
    if (referText) referText->text = PrefManager::Instance(engine()).GetStringPref(StaticStrings::MyReferCode);
    APIManager::Instance(engine()).FetchDisplayData();
}

void ReferPopup::OnDisplayDataFetched(DisplayDataResponse& response) {
    if (ReferResponseText) ReferResponseText->text = response.description;
    // Items of the previous answer go first, so a repeated fetch replaces the list instead of
    // adding to it.
    for (ObjectRef item : items_)
        if (item) engine().Destroy(item);
    items_.clear();
    if (!ReferEarnPanelItem || !ContentHolder) return;
    if (!http_) {
        http_ = std::make_shared<HttpClient>();
        engine().addServiced(http_);
    }
    for (const DisplayData& data : response.data) {
        Ref<ReferPanelItem> item = ReferEarnPanelItem(ContentHolder);
        auto* made = item.get();
        if (!made) continue;
        made->gameObject().SetActive(true);
        // The shared client must be set before SetData, which would otherwise make one per item.
        made->http = http_;
        items_.push_back(made->objectRef());
        made->SetData(data);
    }
}

void ReferPopup::OnReferClicked() {
    // The code is taken from the label, so it is there only after ShowReferPopup has filled it.
    const std::string code = referText ? referText->text : std::string();
    if (code.empty()) {
        account::showMessage(engine(), "Enter Refer Code");
        return;
    }
    APIManager::Instance(engine()).ShareReferCode(code);
}

}  // namespace ludo

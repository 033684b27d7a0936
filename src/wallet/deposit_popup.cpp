/*
 * Takes a deposit from the typed amount to the payment page's outcome. OnDepositClicked validates
 * the input, PaymentPageUrl builds the address and OpenPaymentPage shows it in a view whose
 * callbacks lead back to OnPageLoaded or CloseWebView. webViewObject is the shared state: it is
 * set only once a view has opened, and Update shows the close button from it. Hiding the popup
 * runs OnDisable, which closes whatever is still open.
 */
#include "wallet/deposit_popup.h"

#include <algorithm>
#include <cctype>

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/parse_number.h"
#include "wallet/wallet_lists.h"
#include "wallet/wallet_text.h"

namespace ludo {

void DepositPopup::ShowDepositPopup() {
    // Drawn over whatever was opened before it.
    gameObject().SetAsLastSibling();
    gameObject().SetActive(true);
    if (RazorPayDetails) RazorPayDetails->SetActive(true);
}

void DepositPopup::Message(const std::string& text) {
    MyEventManager::Instance(engine()).ShowMessage.Dispatch(text, false);
}

// Checks run in order and stop at the first failure, so a click gives at most one message. Both
// limits are inclusive: with a minimum of 100 and a maximum of 1000, 100 and 1000 pass while 99
// and 1001 are refused.
void DepositPopup::OnDepositClicked() {
    Toggle* method = ToggleDepositMethod ? ToggleDepositMethod->firstActiveToggle() : nullptr;
    if (!method) return Message("Please Select a deposit method first");
    const std::string text = InputAmount ? InputAmount->text() : std::string();
    if (text.empty()) return Message("Please enter amount to deposit");
    const auto amount = parseNumber<int>(text, PlusSign::Accepted);
    if (!amount) return Message("Please enter a valid number");
    if (*amount <= 0) return Message("Amount cannot be 0");
    const APIManager& api = APIManager::Instance(engine());
    if (*amount < api.minDeposit) return Message("Minimum deposit coins should be " + std::to_string(api.minDeposit));
    if (*amount > api.maxDeposit) return Message("Maximum deposit coins should be " + std::to_string(api.maxDeposit));
    // Kept because the success message needs the amount after this click, when the page reports
    // its outcome.
    Amount = *amount;
    OpenPaymentPage(PaymentPageUrl(Amount, method->gameObject().name()));
}

std::string DepositPopup::PaymentPageUrl(int amount, const std::string& method) const {
    const PrefManager& prefs = PrefManager::Instance(engine());
    // The backend pays only into the account whose login token comes with the order.
    const std::pair<const char*, std::string> fields[] = {
        {"userid", prefs.GetStringPref(StaticStrings::UserId)},
        {"token", prefs.GetStringPref(StaticStrings::Token)},
        {"amount", std::to_string(amount)},
        {"contact", prefs.GetStringPref(StaticStrings::Mobile)},
        {"email", prefs.GetStringPref(StaticStrings::UserEmail)},
        {"name", prefs.GetStringPref(StaticStrings::Username)},
        {"getaway", method},
    };
    std::string url = APIManager::Instance(engine()).BaseURL + "deposit.php?";
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) url += '&';
        first = false;
        url += name;
        url += '=';
        // Encoding the value keeps an & or = inside a name or token from being read as a field
        // separator.
        url += percentEncode(value);
    }
    return url;
}

void DepositPopup::OpenPaymentPage(const std::string& url) {
    // An earlier view has to go before webViewObject is given a new holder, or nothing here would
    // close it.
    CloseWebView();
    ObjectRef holder = engine().CreateObject("WebViewObject");
    auto& view = holder->AddComponent<WebViewObject>();
    const int height = screenHeight ? screenHeight() : static_cast<int>(engine().canvasSize().y);
    const WebViewMargins margins{0, 0, 0, height / 10};
    // The callbacks hold a Ref and resolve it on each call, so a report that arrives after the
    // popup is gone is dropped.
    Ref<DepositPopup> self = this;
    Log& log = engine().log();
    WebViewCallbacks callbacks;
    callbacks.onPageFinished = [self](const std::string& loaded) {
        if (auto* popup = self.get()) popup->OnPageLoaded(loaded);
    };
    // The addresses carry the login token: the log gets no address.
    callbacks.onPageStarted = [&log](const std::string&) { log.info("Deposit page: a page started loading"); };
    callbacks.onError = [&log](const std::string&, const std::string& error) {
        log.warning("Deposit page: load error: " + error);
    };
    callbacks.onMessage = [&log](const std::string& message) { log.info("Deposit page says: " + message); };
    callbacks.onClosed = [self, &log] {
        log.info("Deposit page: the page view was closed");
        auto* popup = self.get();
        if (!popup) return;
        // Forget comes first because CloseWebView calls Close on the same view, which has already
        // been closed.
        if (auto* v = popup->webViewObject ? popup->webViewObject->GetComponent<WebViewObject>() : nullptr) v->Forget();
        popup->CloseWebView();
    };
    // On failure webViewObject stays empty, so the close button remains hidden and the user can
    // try again.
    if (!view.Open(url, margins, std::move(callbacks))) {
        engine().Destroy(holder);
        return;
    }
    webViewObject = holder;
}

void DepositPopup::OnPageLoaded(const std::string& url) {
    std::string lower = url;
    // Only this copy is lowercased for matching; failedPageMessage gets the address as it came.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("success.php") != std::string::npos) {
        APIManager::Instance(engine()).UpdateCoins(GetCoin::Lobby);
        CloseWebView();
        Message(std::to_string(Amount) + " coins deposited succesfully in your wallet.");
        Hide();
    } else if (lower.find("failed.php") != std::string::npos) {
        const std::string text = failedPageMessage(url).value_or("Error while deposit coin into wallet");
        CloseWebView();
        Message(text);
        Hide();
    }
}

void DepositPopup::CloseWebView() {
    // A second call does nothing, which matters because Hide leads to OnDisable and that calls
    // this again.
    if (!webViewObject) return;
    if (auto* view = webViewObject->GetComponent<WebViewObject>()) view->Close();
    engine().Destroy(webViewObject);
    webViewObject = {};
}

void DepositPopup::Hide() { gameObject().SetActive(false); }

void DepositPopup::onCloseBtnClick() {
    CloseWebView();
    Hide();
}

void DepositPopup::Update() {
    if (closeBtn) {
        const bool open = static_cast<bool>(webViewObject);
        if (closeBtn->activeSelf() != open) closeBtn->SetActive(open);
    }
    if (engine().input().backPressed()) onCloseBtnClick();
}

void DepositPopup::OnDisable() {
    // The view is closed even when the popup is being destroyed; emptying the field and refreshing
    // the balance are for a popup that is merely hidden.
    CloseWebView();
    if (isDestroyed()) return;
    if (InputAmount) InputAmount->setText("");
    if (auto* api = LiveApi(engine())) api->UpdateCoins(GetCoin::Lobby);
}

}  // namespace ludo

// The deposit popup: checks the amount against the backend's limits, then opens the backend's
// payment page in the in-app web view and reads the outcome from the address of each page the
// view finishes loading ("success.php" or "failed.php"). The component sits on the popup's root
// object; hiding it by any path closes the page, empties the amount and asks for a fresh balance.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "wallet/web_view_object.h"

namespace ludo {

class DepositPopup : public Component {
public:
    Ref<InputField> InputAmount;
    // One toggle per payment method; the chosen toggle's object name is the method's code.
    Ref<ToggleGroup> ToggleDepositMethod;
    ObjectRef RazorPayDetails;
    ObjectRef closeBtn;  // shown exactly while the payment page is open
    ObjectRef webViewObject;
    int Amount = 0;
    // The height of the screen in window pixels (the page leaves its bottom tenth uncovered);
    // unset: the canvas height.
    std::function<int()> screenHeight;

    void ShowDepositPopup();
    void OnDepositClicked();
    void onCloseBtnClick();

    // The payment page's address for the amount and method, from the stored account values.
    std::string PaymentPageUrl(int amount, const std::string& method) const;
    // The page view's reports (public so that a platform without callbacks can forward them).
    void OnPageLoaded(const std::string& url);

protected:
    void Update() override;
    void OnDisable() override;

private:
    void OpenPaymentPage(const std::string& url);
    void CloseWebView();
    void Hide();
    void Message(const std::string& text);
};

}  // namespace ludo

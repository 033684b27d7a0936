// The settings popup's information pages (FAQ, support, privacy, terms), shown full-screen in the
// in-app web view; the back key closes the page and leaves the popup open.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/services/webview_service.h"

namespace ludo {

class SettingsPopup : public Component {
public:
    // The scene object "WebViewObject" standing for the open page, or none.
    ObjectRef webViewObject;

    // "faqs", "support", "privacy" and "terms" open APIManager privacyUrl; anything else does
    // nothing. Without a web view service the click is logged and nothing opens.
    void onUIClick(const std::string& item);
    // Closes the open page, if any.
    void closeWebView();
    WebViewId webViewId() const { return view_; }

    // The address as the web view is asked for it: every space as "%20".
    static std::string pageAddress(const std::string& url);

protected:
    void Update() override;
    void OnDestroy() override { closeWebView(); }

private:
    void open(const std::string& url);
    WebViewId view_ = 0;
};

}  // namespace ludo

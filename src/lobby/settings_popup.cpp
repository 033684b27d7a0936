#include "lobby/settings_popup.h"

#include "backend/api_manager.h"
#include "platform/services/services.h"

namespace ludo {

std::string SettingsPopup::pageAddress(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

void SettingsPopup::onUIClick(const std::string& item) {
    if (item != "faqs" && item != "support" && item != "privacy" && item != "terms") return;
    // The backend client is made by the app; the popup never makes one of its own.
    auto* api = engine().FindObjectOfType<APIManager>(true);
    if (!api) {
        engine().log().warning("SettingsPopup: no backend client, so no page address");
        return;
    }
    open(api->privacyUrl);
}

void SettingsPopup::open(const std::string& url) {
    auto webView = engine().Instance<Services>().webView;
    if (!webView) {
        engine().log().warning("SettingsPopup: no web view to show " + url);
        return;
    }
    const std::string address = pageAddress(url);
    // The page covers the whole screen, so one view is enough: a second click loads into it. A
    // view whose object went (a scene load took it) is closed before a new one opens.
    if (view_ != 0) {
        if (webViewObject) {
            webView->Load(view_, address);
            return;
        }
        closeWebView();
    }
    Log* log = &engine().log();
    WebViewCallbacks callbacks;
    callbacks.onPageStarted = [log](const std::string& u) { log->info("WebView Started: " + u); };
    callbacks.onPageFinished = [log](const std::string& u) { log->info("WebView Loaded: " + u); };
    callbacks.onError = [log](const std::string& u, const std::string& error) {
        log->info("WebView Error: " + u + ": " + error);
    };
    callbacks.onMessage = [log](const std::string& message) { log->info("WebView Message: " + message); };
    // Closed by the player (the view's own window): forget it, so the next click opens a new one.
    std::weak_ptr<void> alive = lifetime();
    callbacks.onClosed = [this, alive] {
        if (alive.expired()) return;
        view_ = 0;
        if (webViewObject) engine().Destroy(webViewObject);
        webViewObject = {};
    };
    webViewObject = engine().CreateObject("WebViewObject");
    view_ = webView->Open(address, WebViewMargins{0, 0, 0, 0}, std::move(callbacks));
}

void SettingsPopup::closeWebView() {
    if (view_ != 0)
        if (auto webView = engine().Instance<Services>().webView) webView->Close(view_);
    view_ = 0;
    if (webViewObject) engine().Destroy(webViewObject);
    webViewObject = {};
}

void SettingsPopup::Update() {
    if (view_ != 0 && engine().input().backPressed()) closeWebView();
}

}  // namespace ludo

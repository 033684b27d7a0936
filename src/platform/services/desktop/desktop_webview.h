// The desktop web view: each view is a window of the `ludo-desktop` helper placed over the game
// window, inset by the margins. Reports arrive inside the helper's service(), on the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/services/desktop/desktop_helper_protocol.h"
#include "platform/services/webview_service.h"

namespace ludo {

class DesktopHelper;

// The game window's area on the screen, asked at each Open (the app asks its window).
using WindowRectSource = std::function<ScreenRect()>;

// The screen area a view covers: the window inset by the margins, never smaller than 1×1.
ScreenRect webViewScreenRect(const ScreenRect& window, const WebViewMargins& margins);

class DesktopWebView final : public WebViewService {
public:
    DesktopWebView(std::shared_ptr<DesktopHelper> helper, WindowRectSource windowRect);
    ~DesktopWebView() override;
    DesktopWebView(const DesktopWebView&) = delete;
    DesktopWebView& operator=(const DesktopWebView&) = delete;

    // When the helper cannot start, onError and then onClosed run at the next service().
    WebViewId Open(const std::string& url, const WebViewMargins& margins,
                   WebViewCallbacks callbacks) override;
    void Load(WebViewId view, const std::string& url) override;
    void Close(WebViewId view) override;

    bool isOpen(WebViewId view) const { return views_.count(view) != 0; }

private:
    void onReport(const DesktopReport& report);
    void onLost();

    std::shared_ptr<DesktopHelper> helper_;
    WindowRectSource windowRect_;
    int token_ = 0;
    std::map<WebViewId, WebViewCallbacks> views_;
    std::shared_ptr<int> life_ = std::make_shared<int>();  // posted answers check it
};

}  // namespace ludo

// The in-app web view as a scene object: it opens one page view of the platform's web-view service
// and closes it when the object goes (so destroying the object is closing the page).
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/services/webview_service.h"

namespace ludo {

class WebViewObject : public Component {
public:
    // Opens the page at the margins (window pixels left uncovered at each edge). False, with an
    // error line, when the app has no web view. The callbacks run on the main loop, and never
    // after this component is gone.
    bool Open(const std::string& url, const WebViewMargins& margins, WebViewCallbacks callbacks);
    void LoadURL(const std::string& url);
    // Closes the page view now; no callback of it runs afterwards.
    void Close();
    // The page view was closed from outside (by the player or lost): nothing left to close.
    void Forget() { view_ = 0; }
    bool isOpen() const { return view_ != 0; }
    WebViewId view() const { return view_; }

protected:
    void OnDestroy() override;

private:
    std::shared_ptr<WebViewService> service_;
    WebViewId view_ = 0;
};

}  // namespace ludo

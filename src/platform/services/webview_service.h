// The in-app web view: a page shown over the game window, reporting each finished load. The desktop
// form is a window of the `ludo-desktop` helper; tests record what was asked and play the reports.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ludo {

using WebViewId = std::uint32_t;  // 0 is never a web view

// Distances in window pixels from the game window's edges that the page leaves uncovered.
struct WebViewMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const WebViewMargins&) const = default;
};

// Every report arrives on the main loop, never inside the call that opened or closed the view.
struct WebViewCallbacks {
    std::function<void(const std::string& url)> onPageStarted;
    std::function<void(const std::string& url)> onPageFinished;
    std::function<void(const std::string& url, const std::string& error)> onError;
    std::function<void(const std::string& message)> onMessage;  // from the page's script
    std::function<void()> onClosed;  // closed by the player or lost; not after Close()
};

class WebViewService {
public:
    virtual ~WebViewService() = default;
    // Opens a view at the margins and loads the address. Never blocks.
    virtual WebViewId Open(const std::string& url, const WebViewMargins& margins,
                           WebViewCallbacks callbacks) = 0;
    virtual void Load(WebViewId view, const std::string& url) = 0;
    // Closes the view; no callback of it runs afterwards. Unknown ids are ignored.
    virtual void Close(WebViewId view) = 0;
};

// Keeps what was asked; a test plays the page reports with finish().
class RecordingWebView : public WebViewService {
public:
    struct View {
        std::vector<std::string> loaded;  // the opening address first
        WebViewMargins margins;
        WebViewCallbacks callbacks;
    };
    std::map<WebViewId, View> open;  // views not closed
    std::vector<WebViewId> closed;

    WebViewId Open(const std::string& url, const WebViewMargins& margins,
                   WebViewCallbacks callbacks) override {
        const WebViewId id = ++last_;
        open[id] = View{{url}, margins, std::move(callbacks)};
        return id;
    }
    void Load(WebViewId view, const std::string& url) override {
        if (auto it = open.find(view); it != open.end()) it->second.loaded.push_back(url);
    }
    void Close(WebViewId view) override {
        if (open.erase(view)) closed.push_back(view);
    }
    // The page of the view finished loading at url (what the real view reports).
    void finish(WebViewId view, const std::string& url) {
        if (auto it = open.find(view); it != open.end() && it->second.callbacks.onPageFinished)
            it->second.callbacks.onPageFinished(url);
    }
    WebViewId last() const { return last_; }

private:
    WebViewId last_ = 0;
};

}  // namespace ludo

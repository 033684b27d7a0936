/*
 * Turns the game's calls into helper requests and the helper's reports into the game's callbacks.
 * views_ is the record of open views: Open adds an entry, and Close, the player closing the
 * window, a failed start or the loss of the helper removes it. An entry leaves the map before its
 * onClosed runs, so that callback may call Open or Close again.
 */
#include "platform/services/desktop/desktop_webview.h"

#include <algorithm>

#include "platform/services/desktop/desktop_helper.h"

namespace ludo {

// A window at 100,50 of 1280×720 with margins left 10, top 20, right 30, bottom 40 gives 110,70
// and 1240×660. Margins wider than the window would give a negative size; the floor of 1 matters
// because the protocol refuses a rect with no area.
ScreenRect webViewScreenRect(const ScreenRect& window, const WebViewMargins& margins) {
    ScreenRect r;
    r.x = window.x + margins.left;
    r.y = window.y + margins.top;
    r.w = std::max(1, window.w - margins.left - margins.right);
    r.h = std::max(1, window.h - margins.top - margins.bottom);
    return r;
}

DesktopWebView::DesktopWebView(std::shared_ptr<DesktopHelper> helper, WindowRectSource windowRect)
    : helper_(std::move(helper)), windowRect_(std::move(windowRect)) {
    // Both handlers capture this, so the token is kept for the destructor to withdraw them.
    token_ = helper_->listen({[this](const DesktopReport& r) { onReport(r); }, [this] { onLost(); }});
}

DesktopWebView::~DesktopWebView() {
    // Unlistening comes first so no report reaches an object being torn down. The remaining views
    // close without their onClosed being called.
    helper_->unlisten(token_);
    if (helper_->running())
        for (const auto& [id, callbacks] : views_) helper_->send(CloseViewRequest{id});
}

WebViewId DesktopWebView::Open(const std::string& url, const WebViewMargins& margins,
                               WebViewCallbacks callbacks) {
    const WebViewId id = helper_->nextId();
    // Without a window to ask, the view covers a plain 1280×720 area at the screen's corner.
    const ScreenRect window = windowRect_ ? windowRect_() : ScreenRect{0, 0, 1280, 720};
    // Stored before the request is sent, so the view is already known when an answer or a failure
    // looks it up.
    views_[id] = std::move(callbacks);
    if (!helper_->send(OpenViewRequest{id, url, webViewScreenRect(window, margins)})) {
        // Posted, not called here, because the caller has not received the id yet. The view object
        // may be gone by then, so life_ is tested before this is touched.
        helper_->post([this, alive = std::weak_ptr<int>(life_), id, url] {
            if (alive.expired()) return;
            const auto it = views_.find(id);
            if (it == views_.end()) return;  // closed by the game meanwhile
            auto lost = std::move(it->second);
            views_.erase(it);
            if (lost.onError) lost.onError(url, "the desktop helper cannot start");
            if (lost.onClosed) lost.onClosed();
        });
    }
    return id;
}

void DesktopWebView::Load(WebViewId view, const std::string& url) {
    if (views_.count(view) && helper_->running()) helper_->send(LoadRequest{view, url});
}

void DesktopWebView::Close(WebViewId view) {
    // Erasing first makes a second Close of the same id do nothing.
    if (views_.erase(view) && helper_->running()) helper_->send(CloseViewRequest{view});
}

void DesktopWebView::onReport(const DesktopReport& report) {
    std::visit(
        [this](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // A PickedReport's id names a pick, not a view, so it is not looked up in views_.
            if constexpr (!std::is_same_v<T, PickedReport>) {
                const auto it = views_.find(m.id);
                if (it == views_.end()) return;  // closed already; late reports are dropped
                if constexpr (std::is_same_v<T, ClosedByPlayerReport>) {
                    auto onClosed = std::move(it->second.onClosed);
                    views_.erase(it);
                    if (onClosed) onClosed();
                } else {
                    // Copies: a callback may close its own view.
                    const WebViewCallbacks callbacks = it->second;
                    if constexpr (std::is_same_v<T, PageStartedReport>) {
                        if (callbacks.onPageStarted) callbacks.onPageStarted(m.url);
                    } else if constexpr (std::is_same_v<T, PageFinishedReport>) {
                        if (callbacks.onPageFinished) callbacks.onPageFinished(m.url);
                    } else if constexpr (std::is_same_v<T, LoadErrorReport>) {
                        if (callbacks.onError) callbacks.onError(m.url, m.error);
                    } else if constexpr (std::is_same_v<T, ScriptMessageReport>) {
                        if (callbacks.onMessage) callbacks.onMessage(m.message);
                    }
                }
            }
        },
        report);
}

void DesktopWebView::onLost() {
    // The callbacks run from a local map, so an onClosed that opens a new view adds to views_
    // without disturbing this loop.
    auto views = std::move(views_);
    views_.clear();
    for (auto& [id, callbacks] : views)
        if (callbacks.onClosed) callbacks.onClosed();
}

}  // namespace ludo

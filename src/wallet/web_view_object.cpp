/*
 * Ties one page view of the web-view service to the life of a component. Open keeps the service
 * and the id it returns, and LoadURL and Close act on that pair. Id 0 stands for no page, so both
 * do nothing before a successful Open or after Close.
 */
#include "wallet/web_view_object.h"

#include "platform/services/services.h"

namespace ludo {

namespace {
// Each callback runs only while the component lives.
template <class... A>
std::function<void(A...)> bounded(std::weak_ptr<void> alive, std::function<void(A...)> call) {
    // An empty callback must stay empty: wrapped, it would look set, and calling it would throw
    // std::bad_function_call.
    if (!call) return {};
    return [alive = std::move(alive), call = std::move(call)](A... args) {
        if (!alive.expired()) call(args...);
    };
}
}  // namespace

bool WebViewObject::Open(const std::string& url, const WebViewMargins& margins, WebViewCallbacks callbacks) {
    service_ = engine().Instance<Services>().webView;
    if (!service_) {
        engine().log().error("WebViewObject: this app has no web view");
        return false;
    }
    WebViewCallbacks guarded;
    guarded.onPageStarted = bounded(lifetime(), std::move(callbacks.onPageStarted));
    guarded.onPageFinished = bounded(lifetime(), std::move(callbacks.onPageFinished));
    guarded.onError = bounded(lifetime(), std::move(callbacks.onError));
    guarded.onMessage = bounded(lifetime(), std::move(callbacks.onMessage));
    guarded.onClosed = bounded(lifetime(), std::move(callbacks.onClosed));
    view_ = service_->Open(url, margins, std::move(guarded));
    return view_ != 0;
}

void WebViewObject::LoadURL(const std::string& url) {
    if (service_ && view_) service_->Load(view_, url);
}

void WebViewObject::Close() {
    if (service_ && view_) service_->Close(view_);
    // Clearing the id makes a second Close harmless, such as the one from OnDestroy after an
    // explicit Close.
    view_ = 0;
}

void WebViewObject::OnDestroy() { Close(); }

}  // namespace ludo

// The web backend's routes: form-encoded POST endpoints answering the JSON envelope
// ({"success": 1 done / 2 update required / 0 refused, "message": ...}), the payment pages and
// the ad configuration. Requests are checked here (fields, sizes, formats, the login token);
// the rules and the money live in WebStore.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/http/http_types.h"
#include "server/web/web_store.h"

namespace ludo::server::web {

// Where deposits are paid. A real provider implements the same two steps: the page (or the
// redirect to its own page) for a new order, and the reading of its confirmation callback,
// which must prove it came from the provider. Called on worker threads, possibly concurrently.
class PaymentGateway {
public:
    struct Confirmation {
        std::string orderId;
        bool paid = false;
    };
    virtual ~PaymentGateway() = default;
    virtual http::Response paymentPage(const DepositOrder& order) = 0;
    // Nothing when the request is not a genuine confirmation.
    virtual std::optional<Confirmation> readConfirmation(const http::Request& request) = 0;
};

// The clearly marked test page: "Pay" and "Decline" buttons posting back to deposit.php with an
// HMAC of the order under a key made at start-up, so only pages this process served confirm.
std::unique_ptr<PaymentGateway> makeTestGateway();

class WebService {
public:
    // publicUrl: this backend's base address as players reach it, ending in "/".
    WebService(WebStore& store, std::unique_ptr<PaymentGateway> gateway, std::string publicUrl);

    // Every route; thread-safe. Never throws: a storage failure is answered 503 with a message.
    http::Response handle(const http::Request& request);

    // The paths handle() serves ("/login.php", ...); picture addresses start "/profilepic/".
    static const std::vector<std::string>& paths();

    // Replaces the base address of picture links (thread-safe).
    void setPublicUrl(std::string publicUrl);

private:
    bool allow(const std::string& address, const char* bucket, int limit, std::int64_t window);
    http::Response dispatch(const http::Request& request);

    WebStore& store_;
    std::unique_ptr<PaymentGateway> gateway_;
    std::string publicUrl() const;
    mutable std::mutex urlMutex_;
    std::string publicUrl_;
    std::mutex limitMutex_;
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace ludo::server::web

// Request checking and answer shapes of every web backend route; every JSON answer is built here.
#include "server/web/web_service.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/engine/log.h"
#include "server/web/house_ads.h"
#include "server/web/web_codec.h"

namespace ludo::server::web {

namespace {

using nlohmann::json;
using http::Request;
using http::Response;

// A refusal raised while reading the form; answered with success 0 and its message.
struct BadField {
    // Not derived from std::exception, so a handler for that type does not catch it; handle() and
    // the deposit page each name it explicitly.
    std::string message;
};

Response jsonAnswer(const json& body, int status = 200) {
    Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body.dump();
    return r;
}

// A refusal keeps HTTP status 200; the client tells it from a success by the success member of the
// body.
Response refused(const std::string& message) { return jsonAnswer({{"success", 0}, {"message", message}}); }

// The title is escaped here but body goes in as raw HTML, so each caller must pass outside text
// through htmlEscape first.
Response htmlPage(const std::string& title, const std::string& body) {
    Response r;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
             "content=\"width=device-width, initial-scale=1\"><title>" +
             htmlEscape(title) + "</title></head><body style=\"font-family:sans-serif\">" + body + "</body></html>";
    return r;
}

// Status 303 makes the browser fetch the target with GET, so reloading the result page does not
// post the payment form again. location is copied into the header as it is; callers percent-encode
// the values they put in it.
Response redirect(const std::string& location) {
    Response r;
    r.status = 303;
    r.contentType = "text/html; charset=utf-8";
    r.headers.emplace_back("Location", location);
    r.body = "<a href=\"" + htmlEscape(location) + "\">continue</a>";
    return r;
}

// Checked access to one request's decoded fields. The readers throw BadField on bad input, so
// route code can use the results without testing them; find() alone hands out the raw value.
class Form {
public:
    explicit Form(FormFields fields) : fields_(std::move(fields)) {}
    const std::string* find(const char* name) const { return findField(fields_, name); }
    // "Required" means the field was sent, not that it holds something: an empty value passes.
    // With required false a missing field reads as empty text. The length limit counts bytes, not
    // characters.
    std::string text(const char* name, std::size_t maxLength, bool required = true) const {
        const std::string* v = find(name);
        if (!v) {
            if (required) throw BadField{std::string("Missing field: ") + name};
            return {};
        }
        if (v->size() > maxLength) throw BadField{std::string("Field ") + name + " is too long"};
        // The unsigned type matters: with a signed char, the bytes of non-ASCII UTF-8 letters
        // would be negative and be refused as control characters.
        for (unsigned char c : *v)
            if (c < 0x20 || c == 0x7f) throw BadField{std::string("Field ") + name + " holds control characters"};
        return *v;
    }
    // Blanks are not trimmed, so a single space counts as a value.
    std::string nonEmpty(const char* name, std::size_t maxLength) const {
        std::string v = text(name, maxLength);
        if (v.empty()) throw BadField{std::string("Field ") + name + " is empty"};
        return v;
    }
    std::int64_t coins(const char* name) const {
        auto v = parseCoins(text(name, 16));
        if (!v) throw BadField{std::string("Field ") + name + " must be a whole number of coins"};
        return *v;
    }
    // The limit of 18 digits keeps std::stoll from overflowing: the largest text,
    // 999999999999999999, is below the 64-bit maximum of 9223372036854775807.
    std::int64_t id(const char* name) const {
        const std::string v = text(name, 18);
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v == "0")
            throw BadField{std::string("Field ") + name + " must be a user id"};
        return std::stoll(v);
    }

private:
    FormFields fields_;
};

// Exactly ten ASCII digits; a country code, a plus sign or blanks make it fail.
bool isMobile(const std::string& s) {
    return s.size() == 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool isEmail(const std::string& s) {
    static const std::regex pattern(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,24}$)");
    // The length is tested first so the regular expression only runs on short text. The pattern
    // wants a dot and a final part of 2 to 24 letters, so a bare host name after the @ fails.
    return s.size() <= 100 && std::regex_match(s, pattern);
}

std::string mobileOf(const Form& f, const char* name) {
    // The limit is above ten on purpose of the message: 11 to 16 characters still get the mobile
    // number text below rather than "is too long".
    std::string m = f.text(name, 16);
    if (!isMobile(m)) throw BadField{"Please enter a valid 10-digit mobile number"};
    return m;
}

std::string emailOf(const Form& f, const char* name) {
    std::string e = f.text(name, 100);
    if (!isEmail(e)) throw BadField{"Please enter a valid e-mail address"};
    return e;
}

// For passwords being set. The sign-in route and the old password of a change only have to be
// non-empty, so this minimum does not lock out a shorter password that already exists. The six are
// counted in bytes.
std::string newPasswordOf(const Form& f, const char* name) {
    std::string p = f.text(name, 128);
    if (p.size() < 6) throw BadField{"The password must have at least 6 characters"};
    return p;
}

std::string nameOf(const Form& f, const char* name) {
    std::string n = f.nonEmpty(name, 50);
    return n;
}

// Many answer members carry numbers as JSON text: getcoins.php sends coins as "150" while
// minDeposit beside it stays a number. Switching a member between the two changes what clients
// receive.
std::string asText(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---- test gateway -----------------------------------------------------------------------

namespace {

// Stands in for a payment provider. paymentPage() shows an order with a signature over its id, the
// buttons post both back to deposit.php, and readConfirmation() accepts the post only if the
// signature matches.
class TestGateway final : public PaymentGateway {
public:
    TestGateway() {
        // sodium_init gives 1 when the library was already initialised, so only a negative result
        // is a failure. The key is random for each object, so a page made before a restart cannot
        // be confirmed afterwards.
        if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
        crypto_auth_hmacsha256_keygen(key_);
    }

    Response paymentPage(const DepositOrder& o) override {
        // The signature is lower-case hex and needs no escaping; the method, the contact fields
        // and the order id are escaped where they enter the page.
        const std::string sig = sign(o.orderId);
        std::string body =
            "<div style=\"background:#c00;color:#fff;padding:8px;font-weight:bold\">TEST PAYMENT PAGE - no real "
            "money moves</div><h2>Deposit</h2><p>Amount: <b id=\"amount\">" +
            asText(o.amount) + "</b> coins</p><p>Method: <b id=\"method\">" + htmlEscape(o.method) +
            "</b></p><p>For: " + htmlEscape(o.name) + " " + htmlEscape(o.email) + " " + htmlEscape(o.contact) +
            "</p><form method=\"post\" action=\"deposit.php\"><input type=\"hidden\" name=\"order\" value=\"" +
            htmlEscape(o.orderId) + "\"><input type=\"hidden\" name=\"sig\" value=\"" + sig +
            "\"><button id=\"pay\" name=\"action\" value=\"pay\">Pay</button> <button id=\"decline\" "
            "name=\"action\" value=\"decline\">Decline</button></form>";
        return htmlPage("Test payment", body);
    }

    std::optional<Confirmation> readConfirmation(const Request& request) override {
        auto fields = decodeForm(request.body, 8);
        if (!fields) return std::nullopt;
        const std::string* order = findField(*fields, "order");
        const std::string* sig = findField(*fields, "sig");
        const std::string* action = findField(*fields, "action");
        // Nothing is the answer to every malformed or unsigned post; the deposit route turns it
        // into one message that does not say which check failed.
        if (!order || !sig || !action || order->size() > 64) return std::nullopt;
        const std::string expected = sign(*order);
        // The lengths must be compared first, because sodium_memcmp reads expected.size() bytes
        // from both sides. It takes constant time, so the duration does not reveal how many
        // characters were right.
        if (sig->size() != expected.size() || sodium_memcmp(sig->data(), expected.data(), expected.size()) != 0)
            return std::nullopt;
        if (*action != "pay" && *action != "decline") return std::nullopt;
        // The action was limited to two words just above, so anything but "pay" here is a decline.
        return Confirmation{*order, *action == "pay"};
    }

private:
    std::string sign(const std::string& order) const {
        unsigned char mac[crypto_auth_hmacsha256_BYTES];
        crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(order.data()), order.size(), key_);
        // Two hex digits for each of the 32 MAC bytes plus the closing zero that sodium_bin2hex
        // writes: 65 characters.
        char hex[sizeof mac * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
        return hex;
    }
    unsigned char key_[crypto_auth_hmacsha256_KEYBYTES];
};

}  // namespace

std::unique_ptr<PaymentGateway> makeTestGateway() { return std::make_unique<TestGateway>(); }

// ---- service ----------------------------------------------------------------------------

WebService::WebService(WebStore& store, std::unique_ptr<PaymentGateway> gateway, std::string publicUrl)
    : store_(store), gateway_(std::move(gateway)) {
    setPublicUrl(std::move(publicUrl));
}

void WebService::setPublicUrl(std::string publicUrl) {
    // Links are built by plain appending, so a non-empty address must end in a slash. An empty one
    // stays empty, which makes the links relative.
    if (!publicUrl.empty() && publicUrl.back() != '/') publicUrl += '/';
    std::lock_guard lock(urlMutex_);
    publicUrl_ = std::move(publicUrl);
}

std::string WebService::publicUrl() const {
    // The lock is needed because startWebService may set the address when the server is already
    // running. The text is returned by value, so the caller's copy does not depend on the lock.
    std::lock_guard lock(urlMutex_);
    return publicUrl_;
}

// The list has two users: startWebService registers a route for each entry, and dispatch refuses a
// path that is not in it. A new endpoint needs an entry here as well as its branch in dispatch.
const std::vector<std::string>& WebService::paths() {
    static const std::vector<std::string> list = {
        "/login.php", "/emailogin.php", "/register.php", "/forgotpassword.php", "/change_password.php",
        "/refer.php", "/profilepic.php", "/updatelogin.php", "/getcoins.php", "/bet.php", "/getwinner.php",
        "/withdraw.php", "/kyc.php", "/kycdetails.php", "/trnshistroy.php", "/gamehistory.php",
        "/referearn.php", "/checknet.php", "/deposit.php", "/success.php", "/failed.php", "/addmob_admin/api.php",
        "/addmob_admin/house_ad.php", "/addmob_admin/picture.php"};
    return list;
}

// Counts attempts in fixed windows, one for each pair of bucket and address. With limit 30 and
// window 60, attempts 1 to 30 pass and the 31st is refused; the first attempt 60 seconds or more
// after the window opened starts a new count at 1.
bool WebService::allow(const std::string& address, const char* bucket, int limit, std::int64_t window) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::lock_guard lock(limitMutex_);
    if (windows_.size() > 100000) windows_.clear();  // bound the memory a flood of addresses can take
    Window& w = windows_[std::string(bucket) + "|" + address];
    if (now - w.start >= window) w = Window{now, 0};
    // A refused attempt is counted too but does not move the start, so a client that keeps trying
    // is still let in when the window ends.
    return ++w.count <= limit;
}

// The outer guard of every route: bad fields become ordinary refusals, while other exceptions are
// logged in full and answered with a general text and 503, so that internal details stay in the
// log.
Response WebService::handle(const Request& request) {
    try {
        return dispatch(request);
    } catch (const BadField& bad) {
        return refused(bad.message);
    } catch (const std::exception& e) {
        Log::process().error(std::string("web: ") + request.path + " failed: " + e.what());
        return jsonAnswer({{"success", 0}, {"message", "The server could not complete this request; please try again"}},
                          503);
    }
}

// The order of the branches carries the access rules. Pages and pictures come first, then the
// public form routes, then sign-in and password reset, and below the token check the routes for
// one user. A new route that needs a login must go below that check.
Response WebService::dispatch(const Request& request) {
    const std::string& path = request.path;
    const WebConfig& config = store_.config();

    // Pages and pictures, read with GET.
    if (path == "/profilepic.php" && request.method == "GET") {
        auto notFound = [] {
            Response r = htmlPage("Not found", "<p>No such picture.</p>");
            r.status = 404;
            return r;
        };
        auto query = decodeForm(request.query, 8);
        const std::string* id = query ? findField(*query, "user") : nullptr;
        // Same digit limit as Form::id, for the same reason: std::stoll below must not overflow.
        if (!id || id->empty() || id->size() > 18 || id->find_first_not_of("0123456789") != std::string::npos)
            return notFound();
        auto text = store_.picture(std::stoll(*id));
        // The store hands the picture out as Base64 text. The current size limit applies again
        // here, so lowering maxPictureBytes also hides larger pictures stored earlier.
        auto bytes = text ? decodeBase64(*text, config.maxPictureBytes) : std::nullopt;
        if (!bytes) return notFound();
        Response r;
        // The fixed type holds because the upload branch of this path stores a picture only after
        // inspectPng accepted it.
        r.contentType = "image/png";
        r.body = std::move(*bytes);
        return r;
    }
    if (path == "/addmob_admin/picture.php") {
        // The client gets the same page whatever went wrong; the reason goes only to the log.
        auto notFound = [&](const std::string& why) {
            Log::process().info("web: house-ad picture refused: " + why);
            Response r = htmlPage("Not found", "<p>No such picture.</p>");
            r.status = 404;
            return r;
        };
        if (request.method != "GET") return notFound("not a GET");
        auto query = decodeForm(request.query, 4);
        const std::string* file = query ? findField(*query, "file") : nullptr;
        if (!file) return notFound("no file named");
        // Only the pictures the configuration names are served.
        bool named = false;
        for (const auto& [unit, ad] : config.houseAds) named = named || ad.picture == *file;
        if (!named) return notFound("not a configured picture");
        std::optional<AdPicture> picture;
        std::string why;
        // Only folderPicture fills why, so a generated picture that yields nothing is logged as
        // "no picture".
        if (isGeneratedPicture(*file))
            picture = generatedPicture(*file);
        else
            picture = folderPicture(config.adPictureFolder, *file, config.maxAdPictureBytes, why);
        if (!picture) return notFound(why.empty() ? "no picture" : *file + ": " + why);
        Response r;
        r.contentType = picture->contentType;
        r.body = std::move(picture->bytes);
        r.headers.emplace_back("Cache-Control", "max-age=300");
        return r;
    }
    if (path == "/success.php")
        return htmlPage("Payment successful", "<h2>Payment successful</h2><p>The coins are in your wallet.</p>");
    if (path == "/failed.php") {
        std::string message = "Error while deposit coin into wallet";
        // The redirects from deposit.php carry their reason in msg. The text can also be typed
        // into the address by hand, so it is escaped below, and an empty one or one of 300 bytes
        // or more gives way to the default.
        if (auto q = decodeForm(request.query, 8))
            if (const auto* m = findField(*q, "msg"); m && !m->empty() && m->size() < 300) message = *m;
        return htmlPage("Payment failed", "<h2>Payment failed</h2><p>" + htmlEscape(message) + "</p>");
    }
    if (path == "/deposit.php") {
        // The setting is tested as well as the pointer because startWebService passes a gateway
        // even when testGateway is off.
        if (!config.testGateway || !gateway_) {
            Response r = htmlPage("Not available", "<p>Deposits are not available.</p>");
            r.status = 404;
            return r;
        }
        // One path serves both halves of a deposit: GET creates the order and shows the payment
        // page, POST takes that page's answer and completes the order.
        if (request.method == "POST") {
            auto confirmation = gateway_->readConfirmation(request);
            if (!confirmation) return redirect("failed.php?msg=" + percentEncode("The payment could not be confirmed"));
            auto order = store_.completeDeposit(confirmation->orderId, confirmation->paid);
            if (!order) return redirect("failed.php?msg=" + percentEncode("Unknown payment order"));
            // The result page follows the status of the order the store returns, not the button in
            // this post.
            if (order->status == "Success") return redirect("success.php?orderid=" + percentEncode(order->orderId));
            return redirect("failed.php?msg=" + percentEncode("Payment declined"));
        }
        auto query = decodeForm(request.query, 16);
        if (!query) return redirect("failed.php?msg=" + percentEncode("Malformed payment address"));
        // Caught here and not in handle() because a browser is waiting for a page: a bad field
        // must lead to failed.php instead of a JSON answer.
        try {
            Form q(std::move(*query));
            const std::int64_t user = q.id("userid");
            if (!store_.checkToken(user, q.text("token", 128)))
                return redirect("failed.php?msg=" + percentEncode("Please login again"));
            const std::int64_t amount = q.coins("amount");
            // The form key is spelled "getaway" here and in withdraw.php, while the transaction
            // list answers with "getway"; both spellings are part of the exchange with clients.
            const std::string method = q.nonEmpty("getaway", 32);
            auto created = store_.createDeposit(user, amount, method);
            if (auto* no = std::get_if<Refusal>(&created)) return redirect("failed.php?msg=" + percentEncode(no->message));
            DepositOrder order = std::get<DepositOrder>(created);
            // These three are optional and only shown on the payment page; they are set on the
            // local copy after createDeposit and are not passed to the store.
            order.name = q.text("name", 100, false);
            order.email = q.text("email", 100, false);
            order.contact = q.text("contact", 20, false);
            return gateway_->paymentPage(order);
        } catch (const BadField& bad) {
            return redirect("failed.php?msg=" + percentEncode(bad.message));
        }
    }

    // Everything else is a form POST answering JSON.
    bool known = false;
    for (const auto& p : paths()) known = known || p == path;
    if (!known) return jsonAnswer({{"success", 0}, {"message", "No such endpoint"}}, 404);
    // Tested after the path, so a GET on a known endpoint gets a refusal with status 200 and an
    // unknown path gets 404.
    if (request.method != "POST") return refused("Use POST for this endpoint");
    auto decoded = decodeForm(request.body);
    if (!decoded) return refused("The form could not be read");
    const Form form(std::move(*decoded));

    if (path == "/checknet.php") return jsonAnswer({{"success", 1}, {"message", "ok"}});
    if (path == "/referearn.php") {
        json images = json::array();
        for (const auto& img : config.referImages) images.push_back({{"img", img}});
        return jsonAnswer({{"success", 1}, {"message", ""}, {"title", config.referTitle},
                           {"description", config.referDescription}, {"data", images}});
    }
    if (path == "/addmob_admin/api.php") {
        json ads = {{"success", 1}, {"counter", config.adCounter}};
        // Three layers in a fixed order: every key starts blank so that clients find them all,
        // "tc" then gets the privacy address, and the configured values come last so they can
        // override both.
        for (const char* key : {"adtype", "banner_key", "interstitial_key", "rewarded", "native_key", "fb_native",
                                "fb_native_banner", "fb_interstitial", "fb_banner", "fb_medium_rectangle", "Message",
                                "image", "redirect_url", "tc"})
            ads[key] = "";
        ads["tc"] = config.privacyUrl;
        for (const auto& [k, v] : config.ads) ads[k] = v;
        return jsonAnswer(ads);
    }
    if (path == "/addmob_admin/house_ad.php") {
        const std::string unit = form.text("unit", 64);
        auto it = config.houseAds.find(unit);
        if (it == config.houseAds.end()) return refused("No such ad");
        // The link leads to the picture route above, which serves this name because it comes from
        // the same houseAds entry. The name is percent-encoded, as in "generated:banner" with its
        // colon.
        return jsonAnswer({{"success", 1},
                           {"message", ""},
                           {"unit", unit},
                           {"image", publicUrl() + "addmob_admin/picture.php?file=" + percentEncode(it->second.picture)},
                           {"redirect_url", it->second.click}});
    }

    // Taken once so that the links of one answer share the same base.
    const std::string base = publicUrl();
    auto imageUrl = [&](const UserInfo& u) { return u.image.empty() ? std::string() : base + u.image; };
    // The common ending of the three sign-in routes: a refusal or the full user record. "download"
    // and "otp" are sent blank so the members are there, and ids, points and balances go out as
    // text.
    auto loginAnswer = [&](const Outcome<LoginGrant>& outcome, const char* done) {
        if (auto* no = std::get_if<Refusal>(&outcome)) return refused(no->message);
        const auto& g = std::get<LoginGrant>(outcome);
        const auto& u = g.user;
        return jsonAnswer({{"success", 1}, {"message", done}, {"download", ""},
                           {"data",
                            {{"userId", asText(u.id)}, {"user_name", u.name}, {"user_image", imageUrl(u)},
                             {"token", g.token}, {"otp", ""}, {"email", u.email}, {"points", asText(u.points)},
                             {"mobile", u.mobile}, {"refer", u.referredBy}, {"refercode", u.referCode},
                             {"firsttime", u.firstTime ? "YES" : "NO"}, {"coins", asText(u.balance.coins)},
                             {"bonus", asText(u.balance.bonus)}, {"device_id", u.deviceId},
                             {"device_type", u.deviceType}}}});
    };
    // Nothing means go on; a response means stop and send it. With minVersion 12, version 11 gets
    // success 2 and the download address, while 12 passes. A missing or unreadable version raises
    // BadField.
    auto versionGate = [&]() -> std::optional<Response> {
        const std::string ver = form.text("ver", 16);
        auto v = parseCoins(ver);
        if (!v) throw BadField{"Field ver must be the app's version code"};
        if (*v < config.minVersion)
            return jsonAnswer({{"success", 2},
                               {"message", "A new version of ORU Ludo is available. Please update to continue."},
                               {"download", config.downloadUrl}});
        return std::nullopt;
    };
    // The id must have a value, while the type must be sent but may be empty. Braces evaluate from
    // left to right, so a bad device_id is the one reported first.
    auto device = [&]() {
        return std::pair{form.nonEmpty("device_id", 128), form.text("device_type", 32)};
    };
    const std::string& address = request.remoteAddress;
    // True means refuse. Each call counts as an attempt, so call it once per request.
    auto limited = [&](const char* bucket, int limit, std::int64_t window) {
        return !allow(address, bucket, limit, window);
    };

    if (path == "/login.php") {
        // Counted before any field is read, so malformed requests and outdated apps use up
        // attempts too. The three sign-in routes share the "login" bucket, and so share one
        // allowance.
        if (limited("login", config.loginsPerMinute, 60)) return refused("Too many attempts; please wait a minute");
        if (auto gate = versionGate()) return *gate;
        auto [deviceId, deviceType] = device();
        const std::string mobile = mobileOf(form, "mobile");
        return loginAnswer(store_.mobileLogin(mobile, deviceId, deviceType), "Login successful");
    }
    if (path == "/emailogin.php") {
        if (limited("login", config.loginsPerMinute, 60)) return refused("Too many attempts; please wait a minute");
        if (auto gate = versionGate()) return *gate;
        auto [deviceId, deviceType] = device();
        // Not matched against the address pattern here; the store decides whether the account
        // exists.
        const std::string email = form.nonEmpty("email", 100);
        const std::string password = form.nonEmpty("password", 128);
        return loginAnswer(store_.emailLogin(email, password, deviceId, deviceType), "Login successful");
    }
    if (path == "/register.php") {
        if (limited("login", config.loginsPerMinute, 60)) return refused("Too many attempts; please wait a minute");
        if (auto gate = versionGate()) return *gate;
        const std::string name = nameOf(form, "name");
        // The field must be sent but may be empty, so an account can be registered without a
        // number; one that is given must be valid.
        std::string mobile = form.text("mobile", 16);
        if (!mobile.empty() && !isMobile(mobile)) throw BadField{"Please enter a valid 10-digit mobile number"};
        const std::string email = emailOf(form, "email");
        const std::string password = newPasswordOf(form, "password");
        auto [deviceId, deviceType] = device();
        return loginAnswer(store_.registerUser(name, mobile, email, password, deviceId, deviceType),
                           "User Succesfully Registered");
    }
    if (path == "/forgotpassword.php") {
        if (limited("reset", config.resetsPerHour, 3600)) return refused("Too many attempts; please try again later");
        const std::string email = emailOf(form, "email");
        // No result is looked at, and the answer below is the same whether or not an account has
        // the address.
        store_.forgotPassword(email);
        return jsonAnswer({{"success", 1}, {"message", "If an account has this address, a password has been sent to it"}});
    }

    // Every route below acts for one named user and needs that user's login token.
    const char* idField = form.find("user_id") ? "user_id" : "userid";
    const std::int64_t user = form.id(idField);
    // A missing token is passed on as empty text rather than reported as a missing field. From
    // here on, user is an id whose token the store has accepted.
    if (!store_.checkToken(user, form.text("token", 128, false))) return refused("Please login again");

    if (path == "/getcoins.php") {
        const Balance b = store_.balance(user);
        return jsonAnswer({{"success", 1}, {"coins", asText(b.coins)}, {"bonus", asText(b.bonus)},
                           {"minDeposit", config.minDeposit}, {"maxDeposit", config.maxDeposit},
                           {"minWithdraw", config.minWithdraw}, {"maxWithdraw", config.maxWithdraw},
                           {"gameBitlyUrl", config.shareUrl}, {"message", ""}});
    }
    if (path == "/change_password.php") {
        const std::string old = form.nonEmpty("password", 128);
        const std::string fresh = newPasswordOf(form, "new_pass");
        // An empty result means the change was made; a Refusal carries the reason.
        if (auto no = store_.changePassword(user, old, fresh)) return refused(no->message);
        return jsonAnswer({{"success", 1}, {"message", "Password changed successfully"}});
    }
    if (path == "/refer.php") {
        // Only the members the client sent are filled in, so a request can change one thing. A
        // name or e-mail that is sent but empty is an error, not a request to clear it.
        ProfileChange change;
        if (form.find("name")) change.name = nameOf(form, "name");
        if (form.find("email")) change.email = emailOf(form, "email");
        if (form.find("new_mobile") && form.text("new_mobile", 8) == "yes") {
            // Shares its allowance with forgotpassword.php. It is counted before the number is
            // checked, so a mistyped number uses an attempt as well.
            if (limited("reset", config.resetsPerHour, 3600)) return refused("Too many codes asked; please try later");
            change.newMobile = mobileOf(form, "new_mobile_number");
        }
        change.referCode = form.text("refercode", 16, false);
        auto outcome = store_.updateProfile(user, change);
        if (auto* no = std::get_if<Refusal>(&outcome)) return refused(no->message);
        // Read again after the update for the image link; the link is blank if the store returns
        // no user.
        auto u = store_.user(user);
        return jsonAnswer({{"success", 1}, {"message", std::get<std::string>(outcome)},
                           {"image", u ? imageUrl(*u) : std::string()}, {"data", {{"otp", ""}}}});
    }
    if (path == "/updatelogin.php") {
        // The number is sent again with the code, and the store gets both to confirm the change.
        const std::string mobile = mobileOf(form, "mobile");
        const std::string code = form.nonEmpty("otp", 12);
        if (auto no = store_.confirmMobile(user, mobile, code)) return refused(no->message);
        return jsonAnswer({{"success", 1}, {"message", "Mobile number updated"}});
    }
    if (path == "/profilepic.php") {
        // Read with find() because the text is far longer than an ordinary field; decodeBase64
        // applies the size limit instead.
        const std::string* img = form.find("img");
        if (!img || img->empty()) return refused("Missing field: img");
        auto bytes = decodeBase64(*img, config.maxPictureBytes);
        if (!bytes) return refused("Image not supported: not Base64 or larger than the limit");
        auto png = inspectPng(*bytes);
        if (!png) return refused("Image not supported: not a PNG picture");
        // The limit itself is allowed: by default 1024 by 1024 passes and a side of 1025 is
        // refused.
        if (png->width > config.maxPictureSide || png->height > config.maxPictureSide)
            return refused("Image not supported: at most " + asText(config.maxPictureSide) + " pixels a side");
        // The version goes into the link as v, so a new upload gets a new address and a cached old
        // picture is not shown. The GET branch reads only user.
        const std::int64_t version = store_.setPicture(user, *bytes);
        return jsonAnswer({{"success", 1}, {"message", "Succesfully Updated Profile Image"},
                           {"image", base + "profilepic.php?user=" + asText(user) + "&v=" + asText(version)}});
    }
    if (path == "/bet.php") {
        const std::string table = form.nonEmpty("tabletype", 8);
        // This route's own answers carry success as text, "0" or "1", unlike the number used by
        // refused(), which still answers a bad field or token here.
        if (table != "111" && table != "222" && table != "333")
            return jsonAnswer({{"success", "0"}, {"message", "Unknown table type"}});
        const std::int64_t amount = form.coins("betamount");
        bool allowed = false;
        // The amount must equal an offered entry exactly: with the default list 200 is accepted
        // and 150 is not.
        for (auto a : config.entryAmounts) allowed = allowed || a == amount;
        if (!allowed) return jsonAnswer({{"success", "0"}, {"message", "This entry amount is not offered"}});
        const std::string room = form.nonEmpty("gameid", 64);
        auto outcome = store_.bet(user, table, amount, room, address);
        if (auto* no = std::get_if<Refusal>(&outcome)) return jsonAnswer({{"success", "0"}, {"message", no->message}});
        const auto& b = std::get<BetReceipt>(outcome);
        return jsonAnswer({{"success", "1"}, {"message", "Bet placed"},
                           {"data", {{"gameID", b.room}, {"bat_price", asText(b.amount)}, {"room_type", b.tableType},
                                     {"status", b.status}}}});
    }
    if (path == "/getwinner.php") {
        const std::string room = form.nonEmpty("gameid", 64);
        // The claim is read only to compare: whole coins, or a decimal text whose whole part is.
        std::optional<std::int64_t> claimed;
        const std::string claim = form.text("winningamount", 24, false);
        if (!claim.empty()) {
            // A claim of "180.00" counts as 180, while "180.50" becomes 181 so that it cannot
            // equal a prize of 180. "180." is accepted because its fraction is empty; "1.2.3" is
            // refused because "2.3" is not all digits.
            const std::string whole = claim.substr(0, claim.find('.'));
            const std::string frac = claim.find('.') == std::string::npos ? "" : claim.substr(claim.find('.') + 1);
            claimed = parseCoins(whole);
            if (!claimed || frac.find_first_not_of("0123456789") != std::string::npos)
                return refused("Field winningamount must be a number of coins");
            if (frac.find_first_not_of('0') != std::string::npos) ++*claimed;  // above the whole part
        }
        auto outcome = store_.prize(user, claimed, room, address);
        if (auto* no = std::get_if<Refusal>(&outcome)) return refused(no->message);
        const auto& p = std::get<PrizeReceipt>(outcome);
        // The credited amount comes from the receipt. A differing claim only leaves a warning in
        // the log, and the player's message names the receipt's prize.
        if (claimed && *claimed != p.prize)
            Log::process().warning("web: user " + asText(user) + " claimed " + claim + " for game " + room +
                                   "; paid the table's prize " + asText(p.prize));
        return jsonAnswer({{"success", 1}, {"message", asText(p.prize) + " coins credited to your wallet"}});
    }
    if (path == "/withdraw.php") {
        const std::int64_t amount = form.coins("amount");
        const std::string method = form.nonEmpty("getaway", 32);
        const std::string requestId = form.text("request_id", 64, false);
        auto outcome = store_.withdraw(user, amount, method, requestId);
        if (auto* no = std::get_if<Refusal>(&outcome)) {
            // Both answers carry the balance as read after the attempt, here as a JSON number,
            // whereas getcoins.php sends it as text.
            json answer = {{"success", 0}, {"coins", store_.balance(user).coins}, {"message", no->message}};
            return jsonAnswer(answer);
        }
        return jsonAnswer({{"success", 1}, {"coins", store_.balance(user).coins},
                           {"message", "Withdrawal request of " + asText(std::get<WithdrawalInfo>(outcome).amount) +
                                           " coins received"}});
    }
    // Shared by kyc.php and kycdetails.php so both answer with one shape; the user id fills "kid"
    // as well as "user_id".
    auto kycJson = [&](const KycDetails& k) {
        return json{{"kid", asText(user)}, {"user_id", asText(user)}, {"name", k.name}, {"bankname", k.bankname},
                    {"account", k.account}, {"ifsc", k.ifsc}, {"panno", k.panno}, {"paytm_id", k.paytmId},
                    {"upi_id", k.upiId}, {"status", k.status}, {"datetime", k.datetime}};
    };
    if (path == "/kyc.php") {
        KycDetails k;
        k.name = form.text("name", 100, false);
        k.bankname = form.text("bankname", 100, false);
        k.account = form.text("account", 32, false);
        k.ifsc = form.text("ifsc", 16, false);
        k.panno = form.text("panno", 16, false);
        k.paytmId = form.text("paytm_id", 16, false);
        k.upiId = form.text("upi_id", 100, false);
        // Static, so the patterns are compiled once on first use and then only read by the worker
        // threads. They accept capitals only for PAN and IFSC, so lower-case input is refused and
        // not converted.
        static const std::regex pan("^[A-Z]{5}[0-9]{4}[A-Z]$"), ifsc("^[A-Z]{4}0[A-Z0-9]{6}$"),
            upi("^[A-Za-z0-9._-]{2,64}@[A-Za-z][A-Za-z0-9]{1,63}$"), account("^[0-9]{6,18}$"), paytm("^[0-9]{10}$");
        if (!k.panno.empty() && !std::regex_match(k.panno, pan)) return refused("Invalid PAN Number");
        if (!k.ifsc.empty() && !std::regex_match(k.ifsc, ifsc)) return refused("Invalid IFSC code");
        if (!k.upiId.empty() && !std::regex_match(k.upiId, upi)) return refused("Invalid UPI id");
        if (!k.account.empty() && !std::regex_match(k.account, account)) return refused("Invalid account number");
        if (!k.paytmId.empty() && !std::regex_match(k.paytmId, paytm)) return refused("Invalid Paytm id");
        // The four bank fields count only together. Partial bank details are still accepted next
        // to a Paytm or UPI id, and are then passed to the store as they came.
        const bool bank = !k.name.empty() && !k.bankname.empty() && !k.account.empty() && !k.ifsc.empty();
        if (!bank && k.paytmId.empty() && k.upiId.empty())
            return refused("Give full bank details (name, bank, account, IFSC), a Paytm id or a UPI id");
        store_.saveKyc(user, k);
        // Read back because status and datetime are not set in this branch; the dereference below
        // relies on the save just made for this user.
        auto stored = store_.kyc(user);
        return jsonAnswer({{"success", 1}, {"message", "Account Details Added Succesfully"},
                           {"data", json::array({kycJson(*stored)})}});
    }
    if (path == "/kycdetails.php") {
        json list = json::array();
        // No saved details is a success with an empty list, not a refusal.
        if (auto k = store_.kyc(user)) list.push_back(kycJson(*k));
        return jsonAnswer({{"success", 1}, {"message", ""}, {"data", list}});
    }
    if (path == "/trnshistroy.php") {
        json rows = json::array();
        for (const auto& r : store_.transactions(user))
            rows.push_back({{"pid", asText(r.id)}, {"uid", asText(r.userId)}, {"orderid", r.orderId},
                            {"trnsid", r.transferKey}, {"status", r.status}, {"trnstype", r.type},
                            {"amount", asText(r.amount)}, {"datetime", r.datetime}, {"getway", r.method}});
        return jsonAnswer({{"success", 1}, {"message", ""}, {"data", rows}});
    }
    if (path == "/gamehistory.php") {
        json rows = json::array();
        for (const auto& r : store_.gameHistory(user))
            rows.push_back({{"tid", asText(r.id)}, {"trntype", r.type}, {"uid", asText(r.userId)},
                            {"amount", asText(r.amount)}, {"closingcoins", asText(r.before)},
                            {"updatedcoins", asText(r.after)}, {"crdr", r.crdr}, {"ipaddress", r.address},
                            {"datetime", r.datetime}});
        // An empty history is a refusal here, unlike trnshistroy.php, which answers success with
        // an empty list.
        if (rows.empty()) return refused("No Game History at the moment");
        return jsonAnswer({{"success", 1}, {"message", ""}, {"data", rows}});
    }
    // Reached only when paths() holds a name that has no branch above.
    return jsonAnswer({{"success", 0}, {"message", "No such endpoint"}}, 404);
}

}  // namespace ludo::server::web

/*
 * Sends the game's requests to its backend as HTTP form posts and turns the JSON answers into
 * stored preferences, events and message panels. Most requests take the same path: an event or a
 * direct call starts a coroutine, which builds the fields, calls post, sleeps until the shared
 * Pending record is done, then parses the body into a typed record whose success member picks the
 * branch. Login and registration store the user id and token, and later requests read them back
 * from the preferences. Awake has to run before any request, because it creates the HTTP client
 * that post uses. Transport failures and refused answers are handled apart, since some sequences
 * keep or resend data after the first and drop it after the second.
 */
#include "backend/api_manager.h"

#include <locale.h>
#include <sodium.h>
#include <wctype.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/settings_store.h"
#include "platform/render/picture_io.h"
#include "platform/services/services.h"

namespace ludo {

namespace fs = std::filesystem;
using nlohmann::json;

// --- JSON of the answers -------------------------------------------------------------------------
// Members are matched by exact name; unknown ones are ignored, missing ones and ones of another
// JSON type leave the field at its default.

namespace {

// Nothing is converted: for a string field, "coins": "50" is taken while "coins": 50 leaves out
// untouched.
void read(const json& j, const char* name, std::string& out) {
    auto it = j.find(name);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
}
// The range is checked on the 64-bit value before narrowing, so 3000000000 is skipped instead of
// wrapping to a negative number. The parser counts 1.0 as a float, so it is skipped too.
void read(const json& j, const char* name, int& out) {
    auto it = j.find(name);
    if (it != j.end() && it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<int>(v);
    }
}
// The value is built aside and assigned only if the member is an object. The optional thus stays
// empty for null, an array or a missing member, yet is engaged for an empty object, whose fields
// then keep their defaults.
template <class T, class F>
void readObject(const json& j, const char* name, std::optional<T>& out, F fill) {
    auto it = j.find(name);
    if (it != j.end() && it->is_object()) {
        T value{};
        fill(*it, value);
        out = std::move(value);
    }
}
// Elements that are not objects are dropped without a trace, so the vector can be shorter than the
// JSON array: two records with a null between them give a size of 2. Items are appended in order
// and out is not cleared first.
template <class T, class F>
void readArray(const json& j, const char* name, std::vector<T>& out, F fill) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_array()) return;
    for (const auto& item : *it) {
        if (!item.is_object()) continue;
        T value{};
        fill(item, value);
        out.push_back(std::move(value));
    }
}

// The member's own name becomes the JSON key, so renaming a record field also changes the key that
// is looked up. The macro expects parameters named j and r, and the field's type selects the
// string or the int overload of read.
#define R(field) read(j, #field, r.field)

void fill(const json& j, APIManager::LoginResponseData& r) {
    R(userId); R(user_name); R(user_image); R(token); R(otp); R(email); R(points); R(mobile); R(refer);
    R(refercode); R(firsttime); R(coins); R(bonus); R(device_id); R(device_type);
}
// The nested record is filled through a lambda because an overloaded name such as fill cannot be
// passed as a template argument on its own.
void fill(const json& j, APIManager::LoginResponse& r) {
    R(success); R(message); R(download);
    readObject(j, "data", r.data, [](const json& d, APIManager::LoginResponseData& v) { fill(d, v); });
}
void fill(const json& j, APIManager::ProfileUpdateResponse& r) {
    R(success); R(message); R(image);
    // Only otp is taken from the nested object; updateProfileSeq later branches on whether it is
    // empty.
    readObject(j, "data", r.data, [](const json& d, APIManager::ProfileUpdateResponseData& v) { read(d, "otp", v.otp); });
}
void fill(const json& j, APIManager::ProfileInfo& r) { R(success); R(message); R(image); }
void fill(const json& j, APIManager::Envelope& r) { R(success); R(message); }
void fill(const json& j, APIManager::GetCoinResponse& r) {
    R(success); R(coins); R(bonus); R(minDeposit); R(maxDeposit); R(minWithdraw); R(maxWithdraw); R(gameBitlyUrl);
    R(message);
}
// Here success is text, unlike the records whose success is compared with 1, so a numeric success
// in this answer is not read.
void fill(const json& j, APIManager::BidResponse& r) {
    R(success); R(message);
    readObject(j, "data", r.data, [](const json& d, APIManager::BidDetails& v) {
        read(d, "gameID", v.gameID); read(d, "bat_price", v.bat_price); read(d, "room_type", v.room_type);
        read(d, "status", v.status);
    });
}
void fill(const json& j, APIManager::WithdrawResponse& r) { R(success); R(coins); R(message); }
void fill(const json& j, KYCDetailsData& r) {
    R(kid); R(user_id); R(name); R(bankname); R(account); R(ifsc); R(panno); R(paytm_id); R(upi_id); R(status);
    R(datetime);
}
void fill(const json& j, KYCDetailsResponse& r) {
    R(success); R(message);
    readArray(j, "data", r.data, [](const json& d, KYCDetailsData& v) { fill(d, v); });
}
void fill(const json& j, TransactionResponseData& r) {
    R(pid); R(uid); R(orderid); R(trnsid); R(status); R(trnstype); R(amount); R(datetime); R(getway);
}
void fill(const json& j, APIManager::TransactionResponse& r) {
    R(success); R(message);
    readArray(j, "data", r.data, [](const json& d, TransactionResponseData& v) { fill(d, v); });
}
void fill(const json& j, GameHistoryResponseData& r) {
    R(tid); R(trntype); R(uid); R(amount); R(closingcoins); R(updatedcoins); R(crdr); R(ipaddress); R(datetime);
}
void fill(const json& j, APIManager::GameHistoryResponse& r) {
    R(success); R(message);
    readArray(j, "data", r.data, [](const json& d, GameHistoryResponseData& v) { fill(d, v); });
}
void fill(const json& j, DisplayDataResponse& r) {
    R(success); R(message); R(title); R(description);
    readArray(j, "data", r.data, [](const json& d, DisplayData& v) { read(d, "img", v.img); });
}
void fill(const json& j, AdsResponse& r) {
    R(success); R(counter); R(adtype); R(banner_key); R(interstitial_key); R(rewarded); R(native_key); R(fb_native);
    R(fb_native_banner); R(fb_interstitial); R(fb_banner); R(fb_medium_rectangle); R(Message); R(image);
    R(redirect_url); R(tc);
}

#undef R

// Overload resolution on the record type picks the matching fill. New overloads have to stand
// above this template: they live in an unnamed namespace, which argument-dependent lookup does not
// search when the template is instantiated.
template <class T>
bool parseAnswer(std::string_view body, T& record) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and not as a throw inside a coroutine.
    json j = json::parse(body, nullptr, false);
    // Valid JSON of another kind, such as an array or a bare number, fails here as well, and
    // record is left as the caller passed it.
    if (j.is_discarded() || !j.is_object()) return false;
    fill(j, record);
    return true;
}

// A body that is not one JSON object ends its request as a refusal, logged.
template <class T>
T parseOrRefuse(Log& log, const std::string& path, const std::string& body) {
    // After a failed parse the record is returned with its defaults, so callers take the same
    // branch as for an answer without any known member.
    T record{};
    if (!parseAnswer(body, record)) log.error("ERROR : the answer of " + path + " is not a JSON object (" + std::to_string(body.size()) + " bytes)");
    return record;
}

// The length reported by libsodium includes the terminating zero, which must not end up in the
// form field. Three input bytes reserve 5 characters, and the final resize leaves the 4 that are
// text.
std::string base64(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Encoding goes through a temporary file because savePicturePng writes to a path. The name joins
// the process id and the picture's address, which keeps apart two running games as well as two
// pictures alive in one of them.
std::optional<std::vector<std::uint8_t>> encodePng(const Picture& picture, Log& log) {
    const fs::path tmp = fs::temp_directory_path() /
                         ("ludo-upload-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&picture)) + ".png");
    if (!savePicturePng(picture, tmp, log)) return std::nullopt;
    std::ifstream in(tmp, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The error_code form of remove does not throw, so a temporary file that cannot be deleted
    // does not spoil an encoding that is already in memory.
    std::error_code ec;
    fs::remove(tmp, ec);
    return bytes;
}

// These are the form names sent to kyc.php. The switch has no default, which lets the compiler
// warn when an enumerator is added without a name; the return after it covers values outside the
// enumeration.
const char* kycName(KYCKey key) {
    switch (key) {
        case KYCKey::name: return "name";
        case KYCKey::bankname: return "bankname";
        case KYCKey::account: return "account";
        case KYCKey::ifsc: return "ifsc";
        case KYCKey::panno: return "panno";
        case KYCKey::paytm_id: return "paytm_id";
        case KYCKey::upi_id: return "upi_id";
    }
    return "name";
}

// The preferences that belong to one signed-in account. Password and the two verified flags are
// written on some login paths only, so without their removal a value from the previous account
// would carry over to the next. The array holds addresses, not copies, so it does not depend on
// the strings being initialised first.
const std::array<const std::string*, 15> kAccountKeys{
    &StaticStrings::UserId,   &StaticStrings::Username, &StaticStrings::Coins,       &StaticStrings::Bonus,
    &StaticStrings::Token,    &StaticStrings::UserEmail, &StaticStrings::UserImage,  &StaticStrings::MyReferCode,
    &StaticStrings::FirstTime, &StaticStrings::Points,  &StaticStrings::OTPCode,     &StaticStrings::Mobile,
    &StaticStrings::MobileVerified, &StaticStrings::EmailVerified, &StaticStrings::Password};

}  // namespace

// Offers the ad record's parsing outside this unit. False means the text was not a JSON object and
// record is unchanged.
bool fromJsonText(std::string_view text, AdsResponse& record) { return parseAnswer(text, record); }

BackendSettings BackendSettings::at(std::string base) {
    // Paths are appended without a leading slash, so the base has to end in one: host/api becomes
    // host/api/ and the privacy page host/api/privacy. A base that already ends in a slash is kept
    // as it is.
    if (base.empty() || base.back() != '/') base += '/';
    BackendSettings s;
    s.BaseURL = base;
    s.adConfigURL = base + "addmob_admin/api.php";
    s.privacyUrl = base + "privacy";
    return s;
}

// --- e-mail pattern --------------------------------------------------------------------------------

const char* const APIManager::MatchEmailPattern =
    R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$)";

namespace {

// std::regex works on bytes, and its \w knows only ASCII. The text is therefore matched in a
// stand-in form: ASCII stays as it is, every other letter or digit (of any script) becomes the
// byte 0x01 and anything else 0x02; the pattern's \w becomes a class that includes 0x01.
bool isWordCodePoint(char32_t c) {
    // Created once and kept for the life of the process. A separate locale object classifies
    // letters of any script without changing the program's global locale; newlocale returns null
    // where C.UTF-8 is not installed.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
    return c >= 0xC0;  // no Unicode tables: take every non-ASCII character past Latin-1's symbols
}

// Decodes UTF-8 by hand and emits one byte per character, so the pattern's counts such as {2,}
// count characters and not bytes. A stray continuation byte, a sequence cut off by the end of the
// text or a wrong byte inside one gives no result, and the caller then rejects the address.
std::optional<std::string> standIn(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. Bytes from
        // 0x80 to 0xBF can only continue a character, so they give 0 here.
        int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        // The length is checked against the end of the text before the loop below reads the
        // continuation bytes.
        if (len == 0 || i + len > text.size()) return std::nullopt;
        // The shifted mask keeps only the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for
        // lengths 2, 3 and 4. For the bytes C3 A9 the lead gives 3, and adding the next six bits,
        // 0x29, makes 0xE9, the letter é.
        char32_t c = b & (0x3F >> (len - 1));
        for (int k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (cont & 0x3F);
        }
        out.push_back(isWordCodePoint(c) ? '\x01' : '\x02');
        i += len;
    }
    return out;
}

// Compiled on the first call and reused afterwards, because constructing a std::regex is costly
// compared with a match.
const std::regex& emailRegex() {
    static const std::regex re = [] {
        std::string p = APIManager::MatchEmailPattern;
        std::string translated;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '\\' && i + 1 < p.size() && p[i + 1] == 'w') {
                // The replacement has no brackets of its own, which works because every \w in the
                // pattern already stands inside a bracket. The hyphen that follows each one stays
                // last in its bracket and so keeps its literal meaning.
                translated += "A-Za-z0-9_\x01";
                ++i;
            } else {
                translated += p[i];
            }
        }
        return std::regex(translated, std::regex::ECMAScript);
    }();
    return re;
}

}  // namespace

bool APIManager::IsValidEmailString(const std::string& text) {
    if (text.empty()) return false;
    auto form = standIn(text);
    if (!form) return false;
    return std::regex_match(*form, emailRegex());
}

// --- component -------------------------------------------------------------------------------------

BackendClientState& APIManager::state() const { return engine().Instance<BackendClientState>(); }
// The offset and the default avatar address are kept in BackendClientState, obtained from the
// engine, and not in this component's own members.
int APIManager::offsetVal() const { return state().offsetVal; }
const std::string& APIManager::defaultAvatarUrl() const { return state().defaultAvatarUrl; }
void APIManager::setDefaultAvatarUrl(std::string url) { state().defaultAvatarUrl = std::move(url); }

// Besides keeping the whole settings record, this copies the values that live on as separate
// members; privacyUrl, for one, can later be replaced by adsSeq. Setting configured_ makes Awake
// keep these values.
void APIManager::configure(const BackendSettings& settings) {
    settings_ = settings;
    BaseURL = settings.BaseURL;
    Version_Code = settings.Version_Code;
    privacyUrl = settings.privacyUrl;
    customIdentifier = settings.customIdentifier;
    setDefaultAvatarUrl(settings.defaultAvatarUrl);
    configured_ = true;
}

void APIManager::Awake() {
    // Without an earlier configure call, the defaults in settings_ still have to reach the
    // separate members such as BaseURL.
    if (!configured_) configure(settings_);
    // The offsets get a generator of their own, seeded from the engine's. The draw in each Update
    // then does not advance the engine's random sequence for its other users.
    offsetRandom_.seed(engine().random().next());
    state().offsetVal = offsetRandom_.range(-1000, 1000);
    http_ = std::make_shared<HttpClient>();
    // The client is shared: the engine receives it for servicing, while this component keeps its
    // own reference for post.
    engine().addServiced(http_);
    ensurePanels();
}

void APIManager::Start() {
    Engine& e = engine();
    // The object outlives scene changes, so its panels and event listeners stay in place from the
    // login scene to the menu. This is also why LogOut has to destroy it explicitly.
    gameObject().DontDestroyOnLoad();
    if (gameIcon) {
        const fs::path dir = settings_.cacheDir.empty() ? fs::temp_directory_path() : fs::path(settings_.cacheDir);
        const fs::path icon = dir / "icon.png";
        // The share sheet takes an attachment as a path, so the icon is written to disk once here.
        // If saving fails, GameIconPath is left as it was.
        if (savePicturePng(*gameIcon, icon, e.log())) GameIconPath = icon.string();
    }
    if (gameVersion) gameVersion->text = "ver: " + settings_.appVersion;
    if (auto push = e.Instance<Services>().push) push->Initialize(settings_.pushApplicationId);
    InitAdvertiseManager();
}

// Most requests are reached through these events. Each listener added here has its counterpart in
// OnDisable, so a new one belongs in both lists.
void APIManager::OnEnable() {
    auto& ev = MyEventManager::Instance(engine());
    keepConnection(ev.Logout.AddListener(this, &APIManager::LogOut));
    keepConnection(ev.OnShareClicked.AddListener(this, &APIManager::ShareReferCode));
    keepConnection(ev.ShowMessage.AddListener(this, &APIManager::ShowMessage));
    keepConnection(ev.UpdateProfile.AddListener(this, &APIManager::UpdateProfile));
    keepConnection(ev.UpdateProfileImage.AddListener(this, &APIManager::UpdateProfilePic));
    keepConnection(ev.LoginAPI.AddListener(this, &APIManager::AttemptLogin));
    keepConnection(ev.ForgotPassword.AddListener(this, &APIManager::ForgotPassword));
    keepConnection(ev.RegisterUser.AddListener(this, &APIManager::RegisterNewUser));
    keepConnection(ev.ChangePassword.AddListener(this, &APIManager::ChangePassword));
    keepConnection(ev.MakeBid.AddListener(this, &APIManager::BidBet));
    keepConnection(ev.WinnerAPI.AddListener(this, &APIManager::CallWinApi));
    keepConnection(ev.CheckforInternetConnection.AddListener(this, &APIManager::CheckforInternetConnection));
}

void APIManager::OnDisable() {
    auto* ev = engine().FindObjectOfType<MyEventManager>(true);
    // During teardown the event manager may already be gone, and then there is nothing left to
    // detach from.
    if (!ev) return;
    ev->Logout.RemoveListener(this, &APIManager::LogOut);
    ev->OnShareClicked.RemoveListener(this, &APIManager::ShareReferCode);
    ev->ShowMessage.RemoveListener(this, &APIManager::ShowMessage);
    ev->UpdateProfile.RemoveListener(this, &APIManager::UpdateProfile);
    ev->UpdateProfileImage.RemoveListener(this, &APIManager::UpdateProfilePic);
    ev->LoginAPI.RemoveListener(this, &APIManager::AttemptLogin);
    ev->ForgotPassword.RemoveListener(this, &APIManager::ForgotPassword);
    ev->RegisterUser.RemoveListener(this, &APIManager::RegisterNewUser);
    ev->ChangePassword.RemoveListener(this, &APIManager::ChangePassword);
    ev->MakeBid.RemoveListener(this, &APIManager::BidBet);
    ev->WinnerAPI.RemoveListener(this, &APIManager::CallWinApi);
    ev->CheckforInternetConnection.RemoveListener(this, &APIManager::CheckforInternetConnection);
}

// The offset changes every frame, so a reader that needs the same value twice has to keep its own
// copy.
void APIManager::Update() { state().offsetVal = offsetRandom_.range(-1000, 1000); }

// The panels and the overlay: plain engine elements, hidden until needed; screens may restyle them.
void APIManager::ensurePanels() {
    // Each part is created only while its reference is still empty, so panels that were assigned
    // beforehand are kept.
    Engine& e = engine();
    // The panels and the overlay cover the screen, so their holder spans the canvas.
    objectRef()->rect() = RectTransform::stretch();
    // One builder serves both dialogs. The label comes in by reference so that the later text
    // updates can reach it, and the member pointer decides what the OK button does: close the
    // message, or close it and log out.
    auto makePanel = [&](const std::string& name, Ref<Label>& label, void (APIManager::*onOk)()) {
        ObjectRef panel = e.CreateObject(name, objectRef());
        panel->rect() = RectTransform::stretch();
        auto& back = panel->AddComponent<Image>();
        back.color = Color{0, 0, 0, 180};
        ObjectRef text = e.CreateObject("Text", panel);
        text->rect() = RectTransform::centered({0, -80}, {900, 400});
        label = &text->AddComponent<Label>();
        ObjectRef ok = e.CreateObject("OK", panel);
        ok->rect() = RectTransform::centered({0, 220}, {320, 120});
        ok->AddComponent<Image>().color = Color{40, 150, 60, 255};
        ok->AddComponent<Button>().onClick.add([this, onOk] { (this->*onOk)(); });
        ObjectRef okText = e.CreateObject("Label", ok);
        okText->rect() = RectTransform::stretch();
        okText->AddComponent<Label>().text = "OK";
        panel->SetActive(false);
        return panel;
    };
    if (!MessagePanel) MessagePanel = makePanel("MessagePanel", Message, &APIManager::OnOkClicked);
    if (!ErrorMessagePanel) ErrorMessagePanel = makePanel("ErrorMessagePanel", ErrorMessage, &APIManager::OnErrorOkClicked);
    if (!loading) {
        loading = e.CreateObject("loading", objectRef());
        loading->rect() = RectTransform::stretch();
        loading->AddComponent<Image>().color = Color{0, 0, 0, 150};
        ObjectRef text = e.CreateObject("Text", loading);
        text->rect() = RectTransform::centered({0, 0}, {600, 120});
        text->AddComponent<Label>().text = "Loading...";
        loading->SetActive(false);
    }
}

// --- shared operations -----------------------------------------------------------------------------

void APIManager::ShowMessage(std::string text, bool showKYC) {
    // An empty text ends the call before anything is shown, and also before the KYC panel is asked
    // for, even with showKYC set.
    if (text.empty()) return;
    if (MessagePanel) MessagePanel->SetActive(true);
    if (Message) Message->text = text;
    if (showKYC) MyEventManager::Instance(engine()).ShowKYCPanel.Dispatch();
}

// What OK does depends on the state left by earlier answers. A download address wins and opens the
// browser; otherwise a message containing "enough balance" opens the coin purchase. That phrase is
// matched against the message text, so rewording the message changes what the button does.
void APIManager::OnOkClicked() {
    if (MessagePanel) MessagePanel->SetActive(false);
    const std::string text = Message ? Message->text : std::string();
    if (!appDownloadUrl.empty()) {
        openInBrowser(appDownloadUrl);
    } else if (text.find("enough balance") != std::string::npos) {
        if (openBuyCoinDirectly) openBuyCoinDirectly();
    }
}

// Unlike ShowMessage, this dialog leads to LogOut when it is confirmed. It is meant for cases
// where the player has to sign in again, such as a changed password or a refused balance request.
void APIManager::ShowErrorDialog(const std::string& text) {
    if (ErrorMessagePanel) ErrorMessagePanel->SetActive(true);
    if (ErrorMessage) ErrorMessage->text = text;
}

void APIManager::OnErrorOkClicked() {
    if (ErrorMessagePanel) ErrorMessagePanel->SetActive(false);
    LogOut();
}

void APIManager::ShowToastMsg(const std::string& text, int duration) {
    if (auto toast = engine().Instance<Services>().toast) toast->Show(text, static_cast<float>(duration));
}

void APIManager::ActivateLoading(bool on) {
    if (loading) loading->SetActive(on);
}

void APIManager::LoadMenuScene() {
    // The overlay sits on an object that survives the scene change, so unless it is hidden here it
    // would still cover the menu.
    ActivateLoading(false);
    engine().LoadScene("MenuScene");
}

APIManager::Sprite APIManager::CreateSpriteFromTexture(PicturePtr picture) {
    Sprite s;
    // The size has to be read before the next statement moves the picture away. A null picture
    // leaves the default size and gives a sprite without an image.
    if (picture) s.rectSize = {static_cast<float>(picture->width), static_cast<float>(picture->height)};
    s.picture = std::move(picture);
    s.pivot = {0.5f, 0.5f};
    return s;
}

void APIManager::openInBrowser(const std::string& url) {
    if (auto browser = engine().Instance<Services>().browser)
        browser->OpenURL(url);
    else
        engine().log().warning("no system browser to open " + url);
}

void APIManager::share(const std::string& text, const std::string& attachment) {
    if (auto sheet = engine().Instance<Services>().share)
        sheet->Share({settings_.productName, text, attachment});
    else
        engine().log().warning("no share sheet");
}

// Starts the capture, then leaves the sharing to delayedShare, which waits for the file to appear.
void APIManager::ShareScreenshotWithText(const std::string& text) {
    const fs::path dir = settings_.persistentDir.empty() ? engine().settings().dataDir() : fs::path(settings_.persistentDir);
    const fs::path path = dir / ScreenshotName;
    std::error_code ec;
    // The existence of the file is the signal that the capture has finished. A screenshot left
    // from an earlier share would be taken for the new one and sent at once.
    fs::remove(path, ec);
    if (auto capture = engine().Instance<Services>().captureScreen)
        capture(path);
    else
        engine().log().warning("no screen capture");
    StartCoroutine(delayedShare(path.string(), text));
}

// Checks for the file every 0.05 seconds, because the capture call gives no notice of completion
// here. Both strings are taken by value, since the sequence runs on after its caller has returned.
Sequence APIManager::delayedShare(std::string path, std::string text) {
    while (!fs::exists(path)) co_await WaitSeconds(0.05);
    share(text, path);
}

// --- transport -------------------------------------------------------------------------------------

std::shared_ptr<APIManager::Pending> APIManager::post(const std::string& url, const HttpFields& fields, bool chunked) {
    // The record is owned jointly by the callback and the waiting sequence, so an answer that
    // arrives after the sequence has ended still has somewhere to go.
    auto pending = std::make_shared<Pending>();
    HttpRequestOptions options;
    options.chunkedTransfer = chunked;
    http_->postForm(
        url, fields,
        [pending](const HttpResponse& r) {
            // The response is stored before done is raised, because done is the condition the
            // waiting sequence tests before it reads the response.
            pending->response = r;
            pending->done = true;
        },
        lifetime(), options);
    return pending;
}

// The condition captures a plain pointer: GCC 12 destroys a captured shared_ptr of a temporary
// awaitable twice. The sequence's own `p` keeps the answer alive. For the same compiler the
// sequences build their forms inside a lambda rather than from a braced list in the coroutine.
#define AWAIT_ANSWER(p) co_await WaitUntil([raw = (p).get()] { return raw->done; })

// A network error has its own text and no useful status. Otherwise the message is built from the
// status, so 503 reads "HTTP/1.1 503 Error".
std::string APIManager::errorText(const HttpResponse& r) {
    if (r.networkError) return r.errorText;
    return "HTTP/1.1 " + std::to_string(r.status) + " Error";
}

std::string APIManager::stored(const std::string& key) const { return PrefManager::Instance(engine()).GetStringPref(key); }

// The values are read at the time of the call, so a request made after a new login uses the new
// account. The id goes out as user_id; refer.php, updatelogin.php, bet.php and getwinner.php are
// sent userid instead and build their own fields.
HttpFields APIManager::userAndToken() const {
    return {{"user_id", stored(StaticStrings::UserId)}, {"token", stored(StaticStrings::Token)}};
}
void APIManager::store(const std::string& key, const std::string& value) {
    PrefManager::Instance(engine()).UpdateStringPref(key, value);
}
// Deletes the keys without saving. ProccedToLudo saves after it has written the new values, while
// a refused login saves straight away.
void APIManager::removeAccountKeys() {
    for (const std::string* key : kAccountKeys) engine().settings().DeleteKey(*key);
}
void APIManager::saveSettings() { engine().settings().Save(); }

// --- account ---------------------------------------------------------------------------------------

void APIManager::AttemptLogin(LoginData& data) { StartCoroutine(attemptLoginSeq(data)); }

// The login data is copied into the coroutine because the caller's reference need not live until
// the answer arrives. In the answer, success 1 signs the player in, 2 points to a download, and
// anything else is a refusal.
Sequence APIManager::attemptLoginSeq(LoginData data) {
    // An address from an earlier attempt would otherwise turn the next OK press into a download.
    appDownloadUrl.clear();
    ActivateLoading(true);
    engine().log().info("==============>LOGIN");
    HttpFields f = [&] { return HttpFields{{"ver", Version_Code}, {"device_id", settings_.deviceId}, {"device_type", "android"}}; }();
    std::string path;
    if (data.loginType == LoginType::Mobile) {
        path = "login.php";
        f.emplace_back("mobile", data.mobile);
        f.emplace_back("otp", data.verifyOtp ? "yes" : "no");
    } else {
        path = "emailogin.php";
        f.emplace_back("email", data.Email);
        f.emplace_back("password", data.Password);
    }
    auto p = post(BaseURL + path, f);
    AWAIT_ANSWER(p);
    // Hidden before the branches, so that each of the exits below leaves the screen usable.
    ActivateLoading(false);
    auto& ev = MyEventManager::Instance(engine());
    // A transport failure leaves the stored account alone, whereas a refusal further down removes
    // it. Being offline therefore does not cost the player the saved login.
    if (failed(p->response)) {
        ShowMessage("Internet Connectivity Error\nPlease Try Again " + errorText(p->response));
        ev.OnLoginResponse.Dispatch(false, data);
        co_return;
    }
    auto r = parseOrRefuse<LoginResponse>(engine().log(), path, p->response.body);
    if (r.success == 1) {
        ProccedToLudo(r, data);
    } else if (r.success == 2) {
        // No login response is dispatched in this case: the player stays where they are, and
        // pressing OK opens the download address set on the next line.
        ShowMessage(r.message);
        appDownloadUrl = r.download;
    } else {
        removeAccountKeys();
        saveSettings();
        ShowMessage(r.message);
        ev.OnLoginResponse.Dispatch(false, data);
    }
}

// Replaces the stored account in one go: the old keys are removed, the new values written and then
// saved.
void APIManager::ProccedToLudo(const LoginResponse& response, LoginData& data) {
    removeAccountKeys();
    // A success without a data object yields an empty record, so the fields below are then stored
    // as empty strings.
    const LoginResponseData d = response.data.value_or(LoginResponseData{});
    store(StaticStrings::UserId, d.userId);
    store(StaticStrings::Username, d.user_name);
    store(StaticStrings::Coins, d.coins);
    store(StaticStrings::Bonus, d.bonus);
    store(StaticStrings::Token, d.token);
    store(StaticStrings::UserEmail, d.email);
    store(StaticStrings::UserImage, d.user_image);
    store(StaticStrings::MyReferCode, d.refercode);
    store(StaticStrings::FirstTime, d.firsttime);
    store(StaticStrings::Points, d.points);
    store(StaticStrings::OTPCode, d.otp);
    store(StaticStrings::Mobile, d.mobile);
    auto& prefs = PrefManager::Instance(engine());
    // An e-mail login marks the address as verified and keeps the password. A mobile login marks
    // the number only when verifyOtp is false; with it true the flag stays absent, as
    // removeAccountKeys has just deleted it.
    if (data.loginType == LoginType::Email) {
        prefs.UpdateBoolpref(StaticStrings::EmailVerified, true);
        store(StaticStrings::Password, data.Password);
    } else if (!data.verifyOtp) {
        prefs.UpdateBoolpref(StaticStrings::MobileVerified, true);
    }
    saveSettings();
    // The event comes after saving, so listeners that read the preferences find the new account.
    MyEventManager::Instance(engine()).OnLoginResponse.Dispatch(true, data);
}

void APIManager::RegisterNewUser(RegisterUserData& data) { StartCoroutine(registerSeq(data)); }

// Success signs the new user in directly: the answer's account data is stored as it would be after
// a login, with no second request to the backend.
Sequence APIManager::registerSeq(RegisterUserData data) {
    ActivateLoading(true);
    HttpFields f = [&] { return HttpFields{{"name", data.name},         {"mobile", data.mobile},
                 {"email", data.email},       {"password", data.password},
                 {"ver", Version_Code},       {StaticStrings::device_id, settings_.deviceId},
                 {StaticStrings::device_type, "android"}}; }();
    auto p = post(BaseURL + "register.php", f);
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        ShowMessage("Unable to Register at the moment\n please try again" + errorText(p->response));
        ActivateLoading(false);
        co_return;
    }
    auto r = parseOrRefuse<LoginResponse>(engine().log(), "register.php", p->response.body);
    if (r.success == 1) {
        const LoginResponseData d = r.data.value_or(LoginResponseData{});
        store(StaticStrings::UserId, d.userId);
        store(StaticStrings::Username, d.user_name);
        store(StaticStrings::Coins, d.coins);
        store(StaticStrings::Bonus, d.bonus);
        store(StaticStrings::Token, d.token);
        store(StaticStrings::UserEmail, d.email);
        store(StaticStrings::UserImage, d.user_image);
        store(StaticStrings::MyReferCode, d.refercode);
        store(StaticStrings::FirstTime, d.firsttime);
        store(StaticStrings::Points, d.points);
        store(StaticStrings::Mobile, d.mobile);
        store(StaticStrings::device_id, d.device_id);
        store(StaticStrings::device_type, d.device_type);
        store(StaticStrings::Password, data.password);
        PrefManager::Instance(engine()).UpdateBoolpref(StaticStrings::EmailVerified, true);
        saveSettings();
        ShowMessage("User Succesfully Registered");
        // The registration is presented as an e-mail login, so listeners of OnLoginResponse need
        // no separate case for new users.
        LoginData login(LoginType::Email);
        login.Email = data.email;
        login.Password = data.password;
        MyEventManager::Instance(engine()).OnLoginResponse.Dispatch(true, login);
    } else if (r.success == 2) {
        ShowMessage(r.message);
        appDownloadUrl = r.download;
    } else {
        ShowMessage("Registeration Failed\n" + r.message + "\nPlease try again");
        ActivateLoading(false);
    }
}

void APIManager::ForgotPassword(std::string email) { StartCoroutine(forgotPasswordSeq(std::move(email))); }

// The three outcomes differ only in the message shown. They all meet at the end, where the overlay
// is taken away.
Sequence APIManager::forgotPasswordSeq(std::string email) {
    ActivateLoading(true);
    auto p = post(BaseURL + "forgotpassword.php", [&] { return HttpFields{{"email", email}}; }());
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        ShowMessage("Network error!\nUnable to process request\nplease try again\n" + errorText(p->response));
    } else if (parseOrRefuse<ForgotPasswordResponse>(engine().log(), "forgotpassword.php", p->response.body).success == 1) {
        ShowMessage("Password has been sent to your email address");
    } else {
        ShowMessage("Unable to reset Password\nPlease try again");
    }
    ActivateLoading(false);
}

void APIManager::ChangePassword(ChangePasswordData& data) { StartCoroutine(changePasswordSeq(data)); }

Sequence APIManager::changePasswordSeq(ChangePasswordData data) {
    ActivateLoading(true);
    auto p = post(BaseURL + "change_password.php", [&] { return HttpFields{{"user_id", data.userid},
                                                    {"password", data.oldPassword},
                                                    {"new_pass", data.newPassword},
                                                    {"token", stored(StaticStrings::Token)}}; }());
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        ShowMessage("Network error!\nUnable to process request\nplease try again\n" + errorText(p->response));
    } else if (parseOrRefuse<ChangePasswordResponse>(engine().log(), "change_password.php", p->response.body).success == 1) {
        // The success text goes through the error dialog on purpose: its OK button logs out, and
        // the player then signs in with the new password.
        ShowErrorDialog("Password changed successfully\nPlease Login Again");
    } else {
        ShowMessage("Unable to change Password\nPlease try again");
    }
    ActivateLoading(false);
}

void APIManager::UpdateProfile(ProfileData& data) { StartCoroutine(updateProfileSeq(data)); }

Sequence APIManager::updateProfileSeq(ProfileData data) {
    // Decided before anything is sent, because the answer is judged by it as well: a changed
    // number may still have to be confirmed with a code.
    const bool mobileChanged = data.mobile != stored(StaticStrings::Mobile);
    HttpFields f = [&] { return HttpFields{{"userid", stored(StaticStrings::UserId)}}; }();
    // Empty fields are left out of the form, and the same tests guard the local copies after
    // success, so a blank input does not overwrite a stored name or address.
    if (!data.name.empty()) f.emplace_back("name", data.name);
    if (!data.email.empty()) f.emplace_back("email", data.email);
    if (mobileChanged) {
        f.emplace_back("new_mobile", "yes");
        f.emplace_back("new_mobile_number", data.mobile);
    }
    f.emplace_back("refercode", stored(StaticStrings::NewReferCode));
    f.emplace_back("token", stored(StaticStrings::Token));
    ActivateLoading(true);
    auto p = post(BaseURL + "refer.php", f);
    AWAIT_ANSWER(p);
    auto& ev = MyEventManager::Instance(engine());
    if (failed(p->response)) {
        ev.ShowMessage.Dispatch("Error while Updating Profile\nplease try again" + errorText(p->response), false);
        ActivateLoading(false);
        co_return;
    }
    auto r = parseOrRefuse<ProfileUpdateResponse>(engine().log(), "refer.php", p->response.body);
    if (r.success != 1) {
        // The form carries the stored referral code on each update. After a refusal it is cleared,
        // or the next profile update would send the same code again.
        store(StaticStrings::NewReferCode, "");
        ev.ShowMessage.Dispatch(r.message, false);
        ActivateLoading(false);
        co_return;
    }
    // The local copies are changed only after the backend has accepted the update, so a failed
    // request leaves the old name and address in place.
    if (!data.email.empty()) store(StaticStrings::UserEmail, data.email);
    if (!data.name.empty()) store(StaticStrings::Username, data.name);
    auto& gm = GameManager::Instance(engine());
    gm.nameMy = stored(StaticStrings::Username);
    if (gm.myPlayerData) gm.myPlayerData->UpdateUserData([&] { return std::map<std::string, std::string>{{"PlayerName", gm.nameMy}}; }());
    ev.OnProfileUpdated.Dispatch(data);
    // In the login scene a finished profile update leads straight to the menu. LoadMenuScene hides
    // the overlay itself, and the messages and code check below are skipped.
    if (engine().activeSceneName() == "LoginSplash") {
        LoadMenuScene();
        co_return;
    }
    ActivateLoading(false);
    const std::string otp = r.data ? r.data->otp : std::string();
    // An unchanged number needs no more than a confirmation. A changed one with an otp in the
    // answer goes on to the code check, and without one the backend's own message is shown.
    if (!mobileChanged)
        ShowMessage("Profile Info Updated Succesfully");
    else if (!otp.empty())
        ev.VerifyOTP.Dispatch(data.mobile, otp);
    else
        ShowMessage(r.message);
}

// A given picture is encoded as PNG and sent in place of the raw bytes; if the encoding fails, the
// bytes are sent after all. Working on a copy leaves the caller's buffer unchanged. The base64
// text is finished before the coroutine starts, so the sequence does not depend on that buffer.
void APIManager::UpdateProfilePic(std::vector<std::uint8_t>& bytes, PicturePtr picture) {
    std::vector<std::uint8_t> send = bytes;
    if (picture) {
        if (auto png = encodePng(*picture, engine().log())) send = std::move(*png);
    }
    StartCoroutine(updateProfilePicSeq(base64(send.data(), send.size()), std::move(picture)));
}

Sequence APIManager::updateProfilePicSeq(std::string img, PicturePtr picture) {
    ActivateLoading(true);
    auto p = post(BaseURL + "profilepic.php",
                  {{"user_id", stored(StaticStrings::UserId)}, {"img", img}, {"token", stored(StaticStrings::Token)}});
    AWAIT_ANSWER(p);
    ActivateLoading(false);
    auto& ev = MyEventManager::Instance(engine());
    ProfileInfo r;
    if (!failed(p->response)) r = parseOrRefuse<ProfileInfo>(engine().log(), "profilepic.php", p->response.body);
    // A transport failure, an unreadable answer and a refusal all end in the same message, and the
    // avatar in use is not touched.
    if (failed(p->response) || r.success != 1) {
        ev.ShowMessage.Dispatch("Image not supported", false);
        co_return;
    }
    ev.ShowMessage.Dispatch("Succesfully Updated Profile Image", false);
    auto& gm = GameManager::Instance(engine());
    gm.avatarMyurl = r.image;
    // Without a picture only the avatar's address changes and the image in memory stays. With one,
    // the player sees the new avatar without a download.
    if (picture) gm.avatarMy = CreateSpriteFromTexture(picture).picture;
    if (gm.myPlayerData) gm.myPlayerData->UpdateUserData([&] {
        return std::map<std::string, std::string>{{"AvatarIndex", gm.avatarMyurl}, {"PlayerName", gm.nameMy}};
    }());
    ev.OnProfilePictureUpdated.Dispatch();
}

void APIManager::NotifyVerified(const std::string& mobile, const std::string& otp) {
    StartCoroutine(notifyVerifiedSeq(mobile, otp));
}

Sequence APIManager::notifyVerifiedSeq(std::string mobile, std::string otp) {
    ActivateLoading(true);
    auto p = post(BaseURL + "updatelogin.php", [&] { return HttpFields{{"userid", stored(StaticStrings::UserId)},
                                                {"mobile", mobile},
                                                {"otp", otp},
                                                {"token", stored(StaticStrings::Token)}}; }());
    AWAIT_ANSWER(p);
    ActivateLoading(false);
    auto& ev = MyEventManager::Instance(engine());
    if (failed(p->response)) {
        ev.ShowMessage.Dispatch("Error while Verifying OTP\nplease try again" + errorText(p->response), false);
        co_return;
    }
    auto r = parseOrRefuse<ProfileUpdateResponse>(engine().log(), "updatelogin.php", p->response.body);
    // This is where a new number becomes the stored one, once the backend has accepted the code.
    // Until then updateProfileSeq keeps treating it as a change.
    if (r.success == 1) store(StaticStrings::Mobile, mobile);
    ShowMessage(r.message);
}

// Ends the session completely, from the stored data to the room connection and this object itself.
void APIManager::LogOut() {
    Engine& e = engine();
    // This clears all settings, not just the account keys that a refused login removes.
    e.settings().DeleteAll();
    saveSettings();
    if (auto room = e.Instance<Services>().room) room->disconnect();
    e.LoadScene("LoginSplash");
    coinState = GetCoin::Login;
    // Destruction comes last because the statements above still use this component. The object
    // survives scene loads, so it would not go away on its own.
    e.Destroy(objectRef());
}

// --- wallet, match, referral -----------------------------------------------------------------------

void APIManager::UpdateCoins(GetCoin getCoin) {
    // Records what the balance is being fetched for; a direct call to GetCoins leaves coinState as
    // it was.
    coinState = getCoin;
    GetCoins(getCoin);
}

void APIManager::GetCoins(GetCoin getCoin) { StartCoroutine(getCoinsSeq(getCoin)); }

Sequence APIManager::getCoinsSeq(GetCoin getCoin) {
    ActivateLoading(true);
    auto p = post(BaseURL + "getcoins.php", userAndToken());
    AWAIT_ANSWER(p);
    ActivateLoading(false);
    // A transport failure is only logged and the old balance stays. A refusal, by contrast, is
    // taken as a lost session and shows the dialog that logs out.
    if (failed(p->response)) {
        engine().log().error("ERROR :" + errorText(p->response));
        co_return;
    }
    auto r = parseOrRefuse<GetCoinResponse>(engine().log(), "getcoins.php", p->response.body);
    if (r.success != 1) {
        ShowErrorDialog("Unable to Update Balance\nPlease Login Again");
        co_return;
    }
    store(StaticStrings::Bonus, r.bonus);
    store(StaticStrings::Coins, r.coins);
    // The new balance is stored and saved before the event goes out, so listeners can read it from
    // the preferences.
    saveSettings();
    MyEventManager::Instance(engine()).OnCoinsUpdated.Dispatch(getCoin);
    minDeposit = r.minDeposit;
    maxDeposit = r.maxDeposit;
    minWithdraw = r.minWithdraw;
    maxWithdraw = r.maxWithdraw;
    gameBitlyUrl = r.gameBitlyUrl;
}

void APIManager::BidBet(BidData& data) {
    // Free play involves no stake, so nothing is reported; CallWinApi makes the same test for the
    // winnings.
    if (GameManager::Instance(engine()).isFreePlay) return;
    StartCoroutine(bidSeq(data));
}

// Works without the overlay, so the match is not covered while the bid is on its way. Any parsed
// answer is only logged; just a transport failure is shown to the player.
Sequence APIManager::bidSeq(BidData data) {
    auto p = post(BaseURL + "bet.php", [&] { return HttpFields{{"tabletype", data.tableid},
                                        {"betamount", data.amount},
                                        {"userid", data.userid},
                                        {"gameid", data.gameid},
                                        {"token", stored(StaticStrings::Token)}}; }());
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        ShowMessage("Unable to make bid due to " + errorText(p->response));
        co_return;
    }
    auto r = parseOrRefuse<BidResponse>(engine().log(), "bet.php", p->response.body);
    engine().log().info("bet answered " + r.success + " " + r.message);
}

void APIManager::CallWinApi(WinApiData& data) {
    if (GameManager::Instance(engine()).isFreePlay) return;
    // The flag is up while a report is under way, so a second call in that time is dropped and the
    // same win is not sent twice in parallel.
    if (WinApiInQueue) return;
    StartCoroutine(winSeq(data));
}

// Doubles from a quarter of a second up to a ceiling: 1 failure gives 0.25, 2 give 0.5, 3 give 1,
// 4 give 2, and from 5 on it stays at 4 seconds. Zero also gives 0.25.
double APIManager::winnerResendDelay(int failedAttempts) {
    double wait = 0.25;
    for (int i = 1; i < failedAttempts && wait < 4.0; ++i) wait *= 2;
    return std::min(wait, 4.0);
}

// Reports the win and keeps trying until the backend answers at all. Only transport failures are
// repeated; a refusal counts as an answer and ends the loop.
Sequence APIManager::winSeq(WinApiData data) {
    for (;;) {
        // Tested again on each pass, because the flag is down during the wait for a resend and
        // another call may have started its own report by then. This sequence then ends, which
        // keeps it to one request at a time. For the same reason the flag must be lowered before
        // looping, or the sequence would stop itself here.
        if (GameManager::Instance(engine()).isFreePlay || WinApiInQueue) co_return;
        WinApiInQueue = true;
        auto p = post(BaseURL + "getwinner.php", [&] { return HttpFields{{"userid", data.winner_id},
                                                  {"winningamount", data.wpoint},
                                                  {"tabletype", GameManager::Instance(engine()).getGameTypeString()},
                                                  {"gameid", data.game_id},
                                                  {"token", stored(StaticStrings::Token)}}; }());
        AWAIT_ANSWER(p);
        ActivateLoading(false);
        if (failed(p->response)) {
            // The backend is down or busy: try again, waiting longer each time (up to 4 s).
            WinApiInQueue = false;
            engine().log().warning("winner report failed (" + errorText(p->response) + "); resending");
            // The counter is raised before it is used, so the first failure waits 0.25 seconds. It
            // is a member and carries on across reports until an answer resets it.
            co_await WaitSeconds(winnerResendDelay(++winFailures_));
            continue;
        }
        winFailures_ = 0;
        // Once the backend has answered, the report kept in the preferences is dropped, whether
        // the answer was a success or a refusal.
        PrefManager::Instance(engine()).UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>());
        auto r = parseOrRefuse<RegisterUserResponse>(engine().log(), "getwinner.php", p->response.body);
        if (r.success != 0)
            UpdateCoins(GetCoin::Lobby);
        else
            ShowMessage(r.message);
        WinApiInQueue = false;
        co_return;
    }
}

// The caller's pairs go out first and unchanged, followed by the token and the request id. Only
// the token is added for identification, so a user id field has to be among the entries. User 17
// with a drawn 5021 on the second withdrawal gets the id 17-5021-2.
void APIManager::Withdraw(const std::vector<std::pair<std::string, std::string>>& entries) {
    HttpFields f(entries.begin(), entries.end());
    f.emplace_back("token", stored(StaticStrings::Token));
    // One id per request: a repeat the transport might make is then the same withdrawal.
    f.emplace_back("request_id", stored(StaticStrings::UserId) + "-" + std::to_string(engine().random().range(0, 1 << 30)) +
                                     "-" + std::to_string(++requestCounter_));
    StartCoroutine(withdrawSeq(std::move(f)));
}

Sequence APIManager::withdrawSeq(HttpFields fields) {
    ActivateLoading(true);
    auto p = post(BaseURL + "withdraw.php", fields);
    AWAIT_ANSWER(p);
    // The popup is closed on any outcome and before the message appears. The hook is optional,
    // hence the test.
    if (hideWithdrawalPopup) hideWithdrawalPopup();
    auto& ev = MyEventManager::Instance(engine());
    if (failed(p->response))
        ev.ShowMessage.Dispatch("Network error! please try again\n" + errorText(p->response), false);
    else
        ev.ShowMessage.Dispatch(parseOrRefuse<WithdrawResponse>(engine().log(), "withdraw.php", p->response.body).message, false);
    ActivateLoading(false);
}

// Only the given entries are sent, in their order, between the user id and the token. A key listed
// twice is sent twice.
void APIManager::AddKYCDetails(const std::vector<std::pair<KYCKey, std::string>>& entries) {
    HttpFields f = [&] { return HttpFields{{"user_id", stored(StaticStrings::UserId)}}; }();
    for (const auto& [key, value] : entries) f.emplace_back(kycName(key), value);
    f.emplace_back("token", stored(StaticStrings::Token));
    StartCoroutine(addKycSeq(std::move(f)));
}

Sequence APIManager::addKycSeq(HttpFields fields) {
    ActivateLoading(true);
    auto p = post(BaseURL + "kyc.php", fields);
    AWAIT_ANSWER(p);
    auto& ev = MyEventManager::Instance(engine());
    KYCDetailsResponse r;
    if (!failed(p->response)) r = parseOrRefuse<KYCDetailsResponse>(engine().log(), "kyc.php", p->response.body);
    if (failed(p->response) || r.success != 1) {
        // Listeners get a fresh, empty record after any failure, so they do not see partial data
        // or the message of a refused answer.
        KYCDetailsResponse none;
        ev.OnKYCDetailsAdded.Dispatch(none);
    } else {
        ev.OnKYCDetailsAdded.Dispatch(r);
    }
    ActivateLoading(false);
}

void APIManager::FetchKYCDetails() { StartCoroutine(fetchKycSeq()); }

Sequence APIManager::fetchKycSeq() {
    ActivateLoading(true);
    auto p = post(BaseURL + "kycdetails.php", userAndToken());
    AWAIT_ANSWER(p);
    KYCDetailsResponse r;
    if (!failed(p->response)) r = parseOrRefuse<KYCDetailsResponse>(engine().log(), "kycdetails.php", p->response.body);
    // A failure is reported as an empty list, and the event is dispatched either way. A screen
    // waiting for it can finish, but cannot tell a failure from an account without details.
    if (failed(p->response) || r.success != 1) r.data.clear();
    MyEventManager::Instance(engine()).OnKYCDetailsFetched.Dispatch(r.data);
    ActivateLoading(false);
}

void APIManager::FetchTransactionHistory() { StartCoroutine(transactionSeq()); }

Sequence APIManager::transactionSeq() {
    ActivateLoading(true);
    auto p = post(BaseURL + "trnshistroy.php", userAndToken());
    AWAIT_ANSWER(p);
    TransactionResponse r;
    if (!failed(p->response)) r = parseOrRefuse<TransactionResponse>(engine().log(), "trnshistroy.php", p->response.body);
    // Handled as in fetchKycSeq: rows from a refused answer are discarded and listeners receive an
    // empty list.
    if (failed(p->response) || r.success != 1) r.data.clear();
    MyEventManager::Instance(engine()).OnTransactionFetched.Dispatch(r.data);
    ActivateLoading(false);
}

void APIManager::FetchGameHistory() { StartCoroutine(gameHistorySeq()); }

// Unlike the KYC and transaction lists, the event is sent only on success; otherwise the player
// sees a message and listeners hear nothing.
Sequence APIManager::gameHistorySeq() {
    ActivateLoading(true);
    auto p = post(BaseURL + "gamehistory.php", userAndToken());
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        ShowMessage("Unable to fetch game history at the moment\nPlease try again");
    } else {
        auto r = parseOrRefuse<GameHistoryResponse>(engine().log(), "gamehistory.php", p->response.body);
        if (r.success == 1)
            MyEventManager::Instance(engine()).OnGameHistoryFetched.Dispatch(r.data);
        else
            ShowMessage("No Game History at the moment");
    }
    ActivateLoading(false);
}

void APIManager::FetchDisplayData() { StartCoroutine(displayDataSeq()); }

Sequence APIManager::displayDataSeq() {
    ActivateLoading(true);
    // Posts no fields and passes false for chunked transfer, where the other requests rely on the
    // default.
    auto p = post(BaseURL + "referearn.php", {}, false);
    AWAIT_ANSWER(p);
    DisplayDataResponse r;
    if (!failed(p->response)) r = parseOrRefuse<DisplayDataResponse>(engine().log(), "referearn.php", p->response.body);
    auto& ev = MyEventManager::Instance(engine());
    if (failed(p->response) || r.success != 1)
        ev.ShowMessage.Dispatch("Unable to get Refer Details\nPlease try again", false);
    else
        ev.OnDisplayDataFetched.Dispatch(r);
    ActivateLoading(false);
}

// Depends on its arguments alone. The code appears twice in the text, and the link comes last, so
// an empty link simply leaves the sentence without an address.
std::string APIManager::referShareText(const std::string& code, const std::string& bitly) {
    return "Hi, I am using ORU Ludo GAME and earning 500-2000 daily by playing online ORU Ludo GAME."
           "\n\nJoin ORU Ludo using my Referral Code -\n" +
           code + "\n\nand get 10 as SIGN UP BONUS. \n\nEarn 5 per each Successful Referral!" +
           "\nDON'T FORGOT TO ENTER MY REFERRAL CODE : '" + code + "'" + "\nDownload ORU Ludo GAME NOW! " + bitly;
}

// The link comes from the last successful balance answer and the icon path from Start, so a share
// made before those has only the initial values to work with.
void APIManager::ShareReferCode(std::string code) { share(referShareText(code, gameBitlyUrl), GameIconPath); }

void APIManager::ShareGame() { ShareReferCode(stored(StaticStrings::MyReferCode)); }

// --- probe and ad configuration --------------------------------------------------------------------

void APIManager::CheckforInternetConnection() { StartCoroutine(checkNetSeq()); }

// Only the transport result counts and the body is not read. The check runs without the overlay
// and reports through the event in both cases.
Sequence APIManager::checkNetSeq() {
    auto p = post(BaseURL + "checknet.php", {});
    AWAIT_ANSWER(p);
    MyEventManager::Instance(engine()).OnInternetConnectionChecked.Dispatch(!failed(p->response));
}

void APIManager::InitAdvertiseManager() {
    // An identifier set through configure takes precedence; the package identifier is used only
    // when that one is empty.
    StartCoroutine(adsSeq(customIdentifier.empty() ? settings_.packageIdentifier : customIdentifier));
}

Sequence APIManager::adsSeq(std::string package) {
    auto p = post(settings_.adConfigURL, [&] { return HttpFields{{"package_name", package}}; }());
    AWAIT_ANSWER(p);
    if (failed(p->response)) {
        engine().log().error("Error while InitAdvertiseManager " + errorText(p->response));
        co_return;
    }
    AdsResponse ads;
    // Parsed directly and not through parseOrRefuse, because an unreadable answer has to stop here
    // instead of going on with an empty ad type.
    if (!parseAnswer(p->response.body, ads)) {
        engine().log().error("Error while InitAdvertiseManager: the answer is not a JSON object");
        co_return;
    }
    // Done before the ad type is examined, so the privacy address is updated even when no ads will
    // run.
    if (!ads.tc.empty()) privacyUrl = ads.tc;
    // The number is the position in adsPrefab: "admob" is 0 and "facebook" is 1. The comparison is
    // exact, so "AdMob" gives -1 and ends the setup with a warning.
    int index = ads.adtype == "admob" ? 0 : ads.adtype == "facebook" ? 1 : -1;
    if (index < 0) {
        engine().log().warning("No Adstype available or Invalid AdType!");
        co_return;
    }
    // The slot for a known ad type can be empty, and calling an empty std::function would throw.
    // The game then goes on without ads.
    if (adsPrefab[static_cast<std::size_t>(index)])
        adsPrefab[static_cast<std::size_t>(index)](objectRef(), ads);
    else
        engine().log().warning("no ad manager for " + ads.adtype + " in this build; running without ads");
}

}  // namespace ludo

/*
 * Drives each house ad through a two-step fetch, puts it on an overlay and queues what its
 * listener should hear. Load() asks the ad service for a picture address, answered() checks the
 * reply and requests the picture, and pictureArrived() decodes it and marks the ad loaded. A
 * banner then shows itself unless hidden, while full-screen kinds wait for Show(). Listeners are
 * reached only through post(), whose queue service() empties after advancing the HTTP client.
 * banner_ and fullScreen_ name the ad on screen, 0 for none, and have to change together with the
 * ads' views.
 */
#include "platform/services/ads/house_ad_network.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

const Color kStrip{18, 18, 24, 255};
const Color kDim{0, 0, 0, 235};

// Tests the prefix only, in lower case; an empty string is not a web address.
bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Counts a rewarded video down on its label and reports the end once.
class HouseVideoClock : public Component {
public:
    double startedAt = 0;
    double seconds = 5;
    Ref<Label> label;
    std::function<void()> finished;

protected:
    // The countdown runs from here, so the time between building the screen and this call does not
    // count.
    void Start() override { startedAt = engine().time(); }
    void Update() override {
        const double left = startedAt + seconds - engine().time();
        if (left > 0) {
            // Rounding up keeps the label from reading 0 while time is left: with 5 seconds, 4.2
            // seconds in leaves 0.8 and shows 1.
            if (auto* l = label.get()) l->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(left)));
            return;
        }
        if (auto* l = label.get()) l->text = "Reward earned";
        // The callback is moved out and the component disabled before the call, so the end is
        // reported once even if the call removes this clock.
        auto call = std::move(finished);
        finished = nullptr;
        setEnabled(false);
        if (call) call();
    }
};

}  // namespace

// The network has to be owned by a shared_ptr, because its callbacks take weak_from_this(); the
// constructor is private to force creation through here.
std::shared_ptr<HouseAdNetwork> HouseAdNetwork::create(Engine& engine, HouseAdSettings settings, PictureDecoder decode) {
    std::shared_ptr<HouseAdNetwork> network(new HouseAdNetwork(engine, std::move(settings), std::move(decode)));
    engine.addServiced(network);
    return network;
}

HouseAdNetwork::HouseAdNetwork(Engine& engine, HouseAdSettings settings, PictureDecoder decode)
    : engine_(engine), settings_(std::move(settings)), decode_(std::move(decode)) {
    // Load() appends the script name directly, so the slash must be there. An empty address stays
    // empty, which Load() reports as a failure.
    if (!settings_.serviceUrl.empty() && settings_.serviceUrl.back() != '/') settings_.serviceUrl += '/';
}

// Overlay buttons and the video clock hold weak pointers to the network, so they do nothing once
// it is gone.
HouseAdNetwork::~HouseAdNetwork() = default;

// Cuts the query and fragment first, so a slash inside them is not taken for a folder.
std::string HouseAdNetwork::serviceFolder(const std::string& adConfigUrl) {
    const auto query = adConfigUrl.find_first_of("?#");
    const std::string path = adConfigUrl.substr(0, query);
    const auto slash = path.rfind('/');
    const auto scheme = path.find("://");
    if (slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3)) return path + "/";
    return path.substr(0, slash + 1);
}

HouseAdNetwork::Ad* HouseAdNetwork::find(AdId ad) {
    auto it = ads_.find(ad);
    return it == ads_.end() ? nullptr : &it->second;
}
const HouseAdNetwork::Ad* HouseAdNetwork::find(AdId ad) const {
    auto it = ads_.find(ad);
    return it == ads_.end() ? nullptr : &it->second;
}

void HouseAdNetwork::log(AdId ad, const std::string& text) const {
    const Ad* a = find(ad);
    std::string who = a ? std::string("house ") + adKindName(a->kind) + " \"" + a->unit + "\"" : "house ad";
    engine_.log().info(who + ": " + text);
}

void HouseAdNetwork::Start(const std::string& appId) {
    engine_.log().info("house ads: started" + (appId.empty() ? std::string() : " for app \"" + appId + "\""));
}

AdId HouseAdNetwork::Create(AdKind kind, const std::string& unitId, AdPosition position, AdCallbacks callbacks) {
    // Counting up before use makes the first id 1, keeping 0 free, and a disposed ad's id is not
    // handed out again.
    const AdId id = ++last_;
    Ad& ad = ads_[id];
    ad.kind = kind;
    ad.unit = unitId;
    ad.position = position;
    ad.calls = std::move(callbacks);
    return id;
}

void HouseAdNetwork::post(AdId ad, std::function<void(const AdCallbacks&)> call) {
    posted_.emplace_back(ad, std::move(call));
}

// Returns the ad to Idle so that Load() can be tried again. The view is left alone: a banner whose
// reload fails keeps its old picture on screen.
void HouseAdNetwork::fail(AdId ad, const std::string& error) {
    Ad* a = find(ad);
    if (!a) return;
    a->state = State::Idle;
    a->request = 0;
    log(ad, "not loaded: " + error);
    post(ad, [error](const AdCallbacks& c) {
        if (c.onFailedToLoad) c.onFailedToLoad(error);
    });
}

void HouseAdNetwork::Load(AdId id) {
    Ad* a = find(id);
    // A second Load() during a fetch is ignored; the running one will notify. A loaded ad may be
    // loaded again, and IsLoaded() is false until the new picture arrives.
    if (!a || a->state == State::Loading) return;
    if (a->unit.empty()) return fail(id, "no placement identifier");
    if (settings_.serviceUrl.empty()) return fail(id, "no ad service address");
    a->state = State::Loading;
    // Both requests of this load carry the number, and an answer counts only while it equals the
    // ad's current one.
    const std::uint64_t attempt = ++a->attempt;
    std::weak_ptr<HouseAdNetwork> self = weak_from_this();
    HttpRequestOptions options;
    options.timeout = settings_.timeout;
    options.maxBodyBytes = 64 * 1024;
    a->request = http_.postForm(
        settings_.serviceUrl + "house_ad.php", {{"unit", a->unit}},
        [self, id, attempt](const HttpResponse& r) {
            if (auto n = self.lock()) n->answered(id, attempt, r);
        },
        {}, options);
}

void HouseAdNetwork::answered(AdId id, std::uint64_t attempt, const HttpResponse& r) {
    Ad* a = find(id);
    if (!a || a->attempt != attempt) return;
    a->request = 0;
    // Any HTTP answer, even an error status, proves the network reachable; only a transport
    // failure clears the flag.
    reachable_ = !r.networkError;
    if (r.networkError) return fail(id, "the ad service is unreachable: " + r.errorText);
    if (r.status >= 400) return fail(id, "the ad service answered HTTP " + std::to_string(r.status));
    std::string image, click;
    try {
        const auto j = nlohmann::json::parse(r.body);
        // A missing success field counts as 0 and is refused. One of an unconvertible type, such
        // as a string, throws and ends in the catch below.
        if (!j.is_object() || j.value("success", 0) != 1) return fail(id, "the ad service has no ad for it");
        if (auto it = j.find("image"); it != j.end() && it->is_string()) image = it->get<std::string>();
        if (auto it = j.find("redirect_url"); it != j.end() && it->is_string()) click = it->get<std::string>();
    } catch (const std::exception&) {
        return fail(id, "the ad service's answer is not JSON");
    }
    if (image.empty() || !isWebAddress(image)) return fail(id, "no picture for it");
    // Without a usable click address the ad still loads; Click() then only logs.
    a->click = isWebAddress(click) ? click : std::string();
    std::weak_ptr<HouseAdNetwork> self = weak_from_this();
    HttpRequestOptions options;
    options.timeout = settings_.timeout;
    options.maxBodyBytes = settings_.maxPictureBytes;
    // The ad stays in Loading across both requests. The new request id replaces the finished one
    // so that Dispose() can cancel the picture download.
    a->request = http_.get(
        image,
        [self, id, attempt](const HttpResponse& answer) {
            if (auto n = self.lock()) n->pictureArrived(id, attempt, answer);
        },
        {}, options);
}

void HouseAdNetwork::pictureArrived(AdId id, std::uint64_t attempt, const HttpResponse& r) {
    Ad* a = find(id);
    if (!a || a->attempt != attempt) return;
    a->request = 0;
    reachable_ = !r.networkError;
    if (r.networkError) return fail(id, "the picture did not arrive: " + r.errorText);
    if (r.status != 200) return fail(id, "the picture answered HTTP " + std::to_string(r.status));
    // Without a decoder every picture counts as unreadable and the load fails.
    PicturePtr picture = decode_ ? decode_(r.body, "house ad " + a->unit) : nullptr;
    if (!picture || picture->width <= 0 || picture->height <= 0) return fail(id, "the picture could not be read");
    a->picture = std::move(picture);
    a->state = State::Loaded;
    log(id, "loaded");
    // Posted before showBanner() posts its own, so a banner's listener hears onLoaded before
    // onOpened.
    post(id, [](const AdCallbacks& c) {
        if (c.onLoaded) c.onLoaded();
    });
    if (a->kind == AdKind::Banner && !a->hidden) {
        takeDown(*a);  // a banner loaded again shows its new picture
        showBanner(id);
    }
}

bool HouseAdNetwork::IsLoaded(AdId id) const {
    const Ad* a = find(id);
    return a && a->state == State::Loaded;
}

void HouseAdNetwork::Show(AdId id) {
    Ad* a = find(id);
    if (!a) return;
    if (a->kind == AdKind::Banner) {
        // Clearing the flag is enough for a banner still loading: pictureArrived() shows it when
        // the picture comes.
        a->hidden = false;
        if (a->state == State::Loaded) showBanner(id);
        return;
    }
    if (a->state != State::Loaded) {
        log(id, "not shown: not loaded");
        return;
    }
    // An ad can be loaded again while it is on screen, so this also refuses to show the same ad
    // twice at once. The refused ad stays loaded for a later Show().
    if (fullScreen_) {
        log(id, "not shown: another ad is on screen");
        return;
    }
    showFullScreen(id);
}

void HouseAdNetwork::Hide(AdId id) {
    Ad* a = find(id);
    if (!a || a->kind != AdKind::Banner) return;
    // Set even when nothing is on screen, so a banner hidden during its load does not appear
    // afterwards. State and picture are kept, and Show() rebuilds the strip from them.
    a->hidden = true;
    takeDown(*a);
    if (banner_ == id) banner_ = 0;
}

void HouseAdNetwork::Dispose(AdId id) {
    Ad* a = find(id);
    if (!a) return;
    // The request and the view are released while the entry still holds them; erasing comes last.
    // Notifications already queued for this id are dropped by service(), and no onClosed follows.
    if (a->request) http_.cancel(a->request);
    takeDown(*a);
    if (banner_ == id) banner_ = 0;
    if (fullScreen_ == id) fullScreen_ = 0;
    ads_.erase(id);
}

// Emptying the view is what lets showBanner() build a new strip. The callers look after banner_
// and fullScreen_.
void HouseAdNetwork::takeDown(Ad& ad) {
    if (ad.view) engine_.Destroy(ad.view);
    ad.view = {};
}

// Built when the first ad is shown, and kept across scene loads so that a scene change does not
// remove an ad.
ObjectRef HouseAdNetwork::ensureRoot() {
    if (!root_) {
        root_ = engine_.CreateObject("HouseAds");
        root_->DontDestroyOnLoad();
        root_->rect() = RectTransform::stretch();
    }
    return root_;
}

void HouseAdNetwork::showBanner(AdId id) {
    Ad* a = find(id);
    // A banner already on screen is left as it is, without a second onOpened.
    if (!a || a->view) return;
    // Only one banner is up at a time. The replaced one stays loaded and not hidden, so a later
    // Show() brings it back.
    if (banner_ && banner_ != id)
        if (Ad* other = find(banner_)) takeDown(*other);
    ObjectRef strip = engine_.CreateObject("HouseBanner", ensureRoot());
    strip->SetAsFirstSibling();  // under any full-screen ad
    RectTransform& r = strip->rect();
    // Vertical positions run downward, 0 at the top. Using y for anchors and pivot alike makes the
    // strip grow inward from its edge: at the bottom with height 150 it fills the last 150 units.
    const float y = a->position == AdPosition::Top ? 0.0f : 1.0f;
    r.anchorMin = {0, y};
    r.anchorMax = {1, y};
    r.pivot = {0.5f, y};
    r.anchoredPosition = {0, 0};
    r.sizeDelta = {0, settings_.bannerHeight};
    strip->AddComponent<Image>().color = kStrip;
    ObjectRef picture = engine_.CreateObject("Picture", strip);
    picture->rect() = RectTransform::stretch();
    auto& image = picture->AddComponent<Image>();
    image.picture = a->picture;
    image.preserveAspect = true;
    std::weak_ptr<HouseAdNetwork> self = weak_from_this();
    picture->AddComponent<Button>().onClick.add([self, id] {
        if (auto n = self.lock()) n->Click(id);
    });
    a->view = strip;
    banner_ = id;
    log(id, a->position == AdPosition::Top ? "shown at the top" : "shown at the bottom");
    post(id, [](const AdCallbacks& c) {
        if (c.onOpened) c.onOpened();
    });
}

void HouseAdNetwork::showFullScreen(AdId id) {
    Ad* a = find(id);
    if (!a) return;
    const bool video = a->kind == AdKind::RewardedVideo;
    ObjectRef screen = engine_.CreateObject(video ? "HouseRewardedVideo" : "HouseInterstitial", ensureRoot());
    screen->SetAsLastSibling();
    screen->rect() = RectTransform::stretch();
    screen->AddComponent<Image>().color = kDim;  // takes the pointer: the scene under it waits
    std::weak_ptr<HouseAdNetwork> self = weak_from_this();

    ObjectRef picture = engine_.CreateObject("Picture", screen);
    picture->rect() = RectTransform::stretch(80);
    auto& image = picture->AddComponent<Image>();
    image.picture = a->picture;
    image.preserveAspect = true;
    picture->AddComponent<Button>().onClick.add([self, id] {
        if (auto n = self.lock()) n->Click(id);
    });

    // Created after the picture so that it lies above it where they overlap and can still be
    // pressed.
    ObjectRef close = engine_.CreateObject("Close", screen);
    RectTransform& cr = close->rect();
    cr.anchorMin = cr.anchorMax = cr.pivot = {1, 0};
    // From the top right corner, 30 units inward on both axes; with its size of 110 the control
    // ends 140 units from each edge.
    cr.anchoredPosition = {-30, 30};
    cr.sizeDelta = {110, 110};
    auto& back = close->AddComponent<Image>();
    back.shape = ImageShape::Ellipse;
    back.color = {245, 245, 245, 235};
    close->AddComponent<Button>().onClick.add([self] {
        if (auto n = self.lock()) n->CloseFullScreen();
    });
    ObjectRef mark = engine_.CreateObject("Text", close);
    mark->rect() = RectTransform::stretch();
    auto& x = mark->AddComponent<Label>();
    x.text = "X";
    x.bold = true;
    x.fontSize = 54;
    x.color = {20, 20, 24, 255};

    if (video) {
        ObjectRef clock = engine_.CreateObject("Clock", screen);
        RectTransform& kr = clock->rect();
        kr.anchorMin = kr.anchorMax = kr.pivot = {0.5f, 1};
        kr.anchoredPosition = {0, -24};
        kr.sizeDelta = {700, 60};
        auto& label = clock->AddComponent<Label>();
        label.fontSize = 40;
        auto& timer = clock->AddComponent<HouseVideoClock>();
        timer.seconds = settings_.videoSeconds;
        timer.label = &label;
        // The end of the countdown only reports the reward; the screen stays up until the player
        // closes it.
        timer.finished = [self, id] {
            if (auto n = self.lock()) n->rewardDue(id);
        };
    }
    a->view = screen;
    a->state = State::Idle;  // each load is shown once
    fullScreen_ = id;
    log(id, "shown");
    post(id, [](const AdCallbacks& c) {
        if (c.onOpened) c.onOpened();
    });
}

void HouseAdNetwork::rewardDue(AdId id) {
    // A reward counts only while this ad is still the one on screen, so closing or disposing the
    // video early earns none.
    if (fullScreen_ != id || !find(id)) return;
    log(id, "watched to the end");
    post(id, [](const AdCallbacks& c) {
        if (c.onRewarded) c.onRewarded("house", 1);
    });
}

void HouseAdNetwork::Click(AdId id) {
    Ad* a = find(id);
    if (!a) return;
    if (a->click.empty()) {
        log(id, "clicked; it has no click address");
        return;
    }
    // onClicked is posted only after the browser was asked to open the address; the earlier
    // returns tell the listener nothing.
    auto browser = engine_.Instance<Services>().browser;
    if (!browser) {
        log(id, "clicked; no browser to open " + a->click);
        return;
    }
    log(id, "clicked; opening " + a->click);
    browser->OpenURL(a->click);
    post(id, [](const AdCallbacks& c) {
        if (c.onClicked) c.onClicked();
    });
}

void HouseAdNetwork::CloseFullScreen() {
    // With nothing on screen the id is 0, find() returns null and the call has no effect.
    const AdId id = fullScreen_;
    Ad* a = find(id);
    fullScreen_ = 0;
    if (!a) return;
    takeDown(*a);
    log(id, "closed");
    // The queue keeps its order, so after a fully watched video onRewarded reaches the listener
    // before onClosed.
    post(id, [](const AdCallbacks& c) {
        if (c.onClosed) c.onClosed();
    });
}

void HouseAdNetwork::service() {
    // Requests go first, so what their answers post is delivered in this same call.
    http_.service();
    // Listeners may call Load() or Show() and so post again. Taking the queue out keeps this loop
    // valid, and the new entries wait for the next call.
    auto due = std::move(posted_);
    posted_.clear();
    for (auto& [id, call] : due) {
        const Ad* a = find(id);
        if (!a) continue;  // disposed meanwhile
        const AdCallbacks calls = a->calls;  // the listener may dispose its own ad
        call(calls);
    }
}

}  // namespace ludo

/*
 * Runs a banner, an interstitial and a rewarded video through a shared network object and keeps
 * one id for each. Init stores the placement identifiers and starts the network before it creates
 * or loads an ad. The banner and the interstitial are disposed and created anew on request, while
 * the rewarded video is created once and then only loaded again. Awake and OnDestroy keep the
 * per-engine registration that Inst reads.
 */
#include "ads/admob_manager.h"

#include "ads/ad_manager_registry.h"

namespace ludo {

AdmobManager::AdmobManager(std::shared_ptr<AdNetwork> network) : network_(std::move(network)) {}

Ref<AdmobManager> AdmobManager::Inst(Engine& engine) { return ads_detail::registeredInstance<AdmobManager>(engine); }

void AdmobManager::Awake() { ads_detail::registerInstance(*this); }

// Disposes the ads that exist, then clears the ids so that nothing refers to them any more.
// unregisterInstance empties the slot only if it still names this manager, so a newer one stays
// registered.
void AdmobManager::OnDestroy() {
    if (network_)
        for (AdId ad : {bannerView, interstitial, rewardBasedVideo})
            if (ad) network_->Dispose(ad);
    bannerView = interstitial = rewardBasedVideo = 0;
    ads_detail::unregisterInstance(*this);
}

void AdmobManager::log(const std::string& text) { engine().log().info("AdmobManager: " + text); }

void AdmobManager::Init(const AdsResponse& response) {
    appId = response.native_key;
    bannerUnitId = response.banner_key;
    interstialUnitId = response.interstitial_key;
    rewardUnitId = response.rewarded;
    if (!network_) {
        log("no ad network; running without ads");
        return;
    }
    network_->Start(appId);

    // The rewarded video is one object for the whole run; its callbacks are hooked once.
    if (!rewardUnitId.empty() && !rewardBasedVideo) {
        // The callbacks hold a Ref instead of a plain pointer and test get() each time, because
        // the network may call back after the manager is gone. The other requests do the same.
        Ref<AdmobManager> self = this;
        AdCallbacks calls;
        calls.onLoaded = [self] {
            if (auto* m = self.get()) m->log("rewarded video loaded");
        };
        calls.onFailedToLoad = [self](const std::string& error) {
            if (auto* m = self.get()) m->log("rewarded video failed to load: " + error);
        };
        calls.onOpened = [self] {
            if (auto* m = self.get()) m->log("rewarded video opened");
        };
        calls.onClicked = [self] {
            if (auto* m = self.get()) m->log("rewarded video clicked");
        };
        calls.onClosed = [self] {
            if (auto* m = self.get()) m->log("rewarded video closed");
        };
        calls.onRewarded = [self](const std::string& type, double amount) {
            auto* m = self.get();
            if (!m) return;
            m->rewardAmount = amount;
            m->log("rewarded video reward " + type + " " + std::to_string(amount));
            // Loads the next video straight away on the same ad object, so it can be shown again
            // without a new Create.
            m->RequestRewardBasedVideo();
        };
        rewardBasedVideo = network_->Create(AdKind::RewardedVideo, rewardUnitId, AdPosition::Top, std::move(calls));
    }
    RequestInterstitial();
    RequestRewardBasedVideo();
    RequestBanner(AdPosition::Top);
}

// The old banner goes first, even when the identifier is empty, so without a bannerUnitId the call
// ends with bannerView at 0.
void AdmobManager::RequestBanner(AdPosition position) {
    if (!network_) return;
    if (bannerView) network_->Dispose(bannerView);
    bannerView = 0;
    if (bannerUnitId.empty()) return;
    Ref<AdmobManager> self = this;
    AdCallbacks calls;
    calls.onLoaded = [self] {
        if (auto* m = self.get()) m->log("banner loaded");
    };
    calls.onFailedToLoad = [self](const std::string& error) {
        if (auto* m = self.get()) m->log("banner failed to load: " + error);
    };
    calls.onClicked = [self] {
        if (auto* m = self.get()) m->log("banner clicked");
    };
    bannerView = network_->Create(AdKind::Banner, bannerUnitId, position, std::move(calls));
    network_->Load(bannerView);
}

void AdmobManager::RequestInterstitial() {
    if (!network_) return;
    if (interstitial) network_->Dispose(interstitial);
    interstitial = 0;
    if (interstialUnitId.empty()) return;
    Ref<AdmobManager> self = this;
    AdCallbacks calls;
    calls.onLoaded = [self] {
        if (auto* m = self.get()) m->log("interstitial loaded");
    };
    calls.onFailedToLoad = [self](const std::string& error) {
        if (auto* m = self.get()) m->log("interstitial failed to load: " + error);
    };
    calls.onOpened = [self] {
        if (auto* m = self.get()) m->log("interstitial opened");
    };
    calls.onClicked = [self] {
        if (auto* m = self.get()) m->log("interstitial clicked");
    };
    calls.onClosed = [self] {
        auto* m = self.get();
        if (!m) return;
        m->log("interstitial closed");
        // While the network is reachable, a closed interstitial is replaced at once. Otherwise the
        // old id stays, and ShowInterstial requests a new ad if it finds that one not loaded.
        if (m->network_ && m->network_->NetworkReachable()) m->RequestInterstitial();
    };
    interstitial = network_->Create(AdKind::Interstitial, interstialUnitId, AdPosition::Top, std::move(calls));
    network_->Load(interstitial);
}

void AdmobManager::RequestRewardBasedVideo() {
    // The id is still 0 when the configuration had no rewarded identifier, so Init can call this
    // without checking.
    if (!network_ || !rewardBasedVideo) return;
    network_->Load(rewardBasedVideo);
}

// The position is given to the network at creation, so moving the banner means making a new one.
void AdmobManager::ShowBanner(AdPosition position) { RequestBanner(position); }

// Keeps the banner object and only changes its visibility. With no banner, the call does nothing
// and the wish is not remembered.
void AdmobManager::BannerVisisbility(bool visible) {
    if (!network_ || !bannerView) return;
    if (visible)
        network_->Show(bannerView);
    else
        network_->Hide(bannerView);
}

void AdmobManager::ShowInterstial() {
    if (!network_) return;
    if (interstitial && network_->IsLoaded(interstitial)) {
        network_->Show(interstitial);
    } else {
        // This call shows nothing: the new request only loads, and the interstitial appears at a
        // later call that finds it loaded.
        log("interstitial not loaded; requesting a new one");
        RequestInterstitial();
    }
}

void AdmobManager::ShowRewardBasedVideo() {
    if (!network_) return;
    // The network is asked at the moment of showing, since this manager keeps no loaded flag of
    // its own.
    if (rewardBasedVideo && network_->IsLoaded(rewardBasedVideo))
        network_->Show(rewardBasedVideo);
    else
        log("rewarded video not loaded");
}

}  // namespace ludo

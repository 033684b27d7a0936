/*
 * Runs a banner, an interstitial and a rewarded video through a shared network object and tracks
 * loading in its own flags. Awake registers the manager and starts the network; Init stores the
 * placement identifiers and loads all three kinds. A loaded banner is shown from its callback,
 * while the other two only set a flag and wait for ShowInterstitial or ShowRewardedVideo. Closing
 * either of those disposes it and leaves its id at 0.
 */
#include "ads/facebook_ad_manager.h"

#include "ads/ad_manager_registry.h"

namespace ludo {

FacebookAdManager::FacebookAdManager(std::shared_ptr<AdNetwork> network) : network_(std::move(network)) {}

Ref<FacebookAdManager> FacebookAdManager::Inst(Engine& engine) {
    return ads_detail::registeredInstance<FacebookAdManager>(engine);
}

void FacebookAdManager::Awake() {
    ads_detail::registerInstance(*this);
    if (network_) network_->Start({});
}

void FacebookAdManager::OnDestroy() {
    // Ids of 0 are skipped: with only a banner present, this makes a single Dispose call.
    if (network_)
        for (AdId ad : {adView, interstitialAd, rewardedVideoAd})
            if (ad) network_->Dispose(ad);
    adView = interstitialAd = rewardedVideoAd = 0;
    ads_detail::unregisterInstance(*this);
}

void FacebookAdManager::log(const std::string& text) { engine().log().info("FacebookAdManager: " + text); }

void FacebookAdManager::Init(const AdsResponse& response) {
    bannerUnitId = response.fb_banner;
    interstialUnitId = response.fb_interstitial;
    rewardUnitId = response.fb_medium_rectangle;
    if (!network_) {
        log("no ad network; running without ads");
        return;
    }
    LoadBanner(AdPosition::Top);
    LoadInterstitial();
    LoadRewardedVideo();
}

void FacebookAdManager::LoadBanner(AdPosition position) {
    if (!network_) return;
    // Disposing first keeps at most one banner. It happens before the identifier is checked, so an
    // empty identifier ends with no banner.
    destoryBanner();
    if (bannerUnitId.empty()) return;
    Ref<FacebookAdManager> self = this;
    AdCallbacks calls;
    calls.onLoaded = [self] {
        auto* m = self.get();
        if (!m) return;
        m->log("banner loaded");
        // The id is tested because destoryBanner may have cleared it before the load finished.
        if (m->adView) m->network_->Show(m->adView);
    };
    calls.onFailedToLoad = [self](const std::string& error) {
        if (auto* m = self.get()) m->log("banner failed to load: " + error);
    };
    calls.onClicked = [self] {
        if (auto* m = self.get()) m->log("banner clicked");
    };
    adView = network_->Create(AdKind::Banner, bannerUnitId, position, std::move(calls));
    // Load comes after the id is stored, because the loaded callback reads adView to show the
    // banner.
    network_->Load(adView);
}

// Clearing the id makes a repeated call do nothing, and LoadBanner relies on this to start from an
// empty state.
void FacebookAdManager::destoryBanner() {
    if (network_ && adView) network_->Dispose(adView);
    adView = 0;
}

void FacebookAdManager::LoadInterstitial() {
    // Unlike LoadBanner, an empty identifier returns here before the existing ad is touched.
    if (!network_ || interstialUnitId.empty()) return;
    if (interstitialAd) network_->Dispose(interstitialAd);
    Ref<FacebookAdManager> self = this;
    AdCallbacks calls;
    calls.onLoaded = [self] {
        auto* m = self.get();
        if (!m) return;
        // ShowInterstitial goes by this flag and does not ask the network, so an ad counts as
        // ready only once this callback has run.
        m->isInterstialLoaded = true;
        m->didInterstialClose = false;
        m->log("interstitial loaded");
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
        // A closed interstitial is spent: with its id at 0, ShowInterstitial refuses until
        // LoadInterstitial has created another.
        if (m->interstitialAd) m->network_->Dispose(m->interstitialAd);
        m->interstitialAd = 0;
        m->didInterstialClose = true;
        m->log("interstitial closed");
    };
    interstitialAd = network_->Create(AdKind::Interstitial, interstialUnitId, AdPosition::Top, std::move(calls));
    network_->Load(interstitialAd);
}

void FacebookAdManager::ShowInterstitial() {
    if (!network_ || !isInterstialLoaded || !interstitialAd) {
        log("interstitial not loaded");
        return;
    }
    network_->Show(interstitialAd);
    // Allows one show per load: the loaded callback sets the flag, the first call shows the ad and
    // clears it, and a second call only logs.
    isInterstialLoaded = false;
}

// Follows the same steps as LoadInterstitial, with its own id and flags, so the two kinds load and
// close independently.
void FacebookAdManager::LoadRewardedVideo() {
    if (!network_ || rewardUnitId.empty()) return;
    if (rewardedVideoAd) network_->Dispose(rewardedVideoAd);
    Ref<FacebookAdManager> self = this;
    AdCallbacks calls;
    calls.onLoaded = [self] {
        auto* m = self.get();
        if (!m) return;
        m->isRewardLoaded = true;
        m->didRewardClose = false;
        m->log("rewarded video loaded");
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
    calls.onRewarded = [self](const std::string& type, double amount) {
        if (auto* m = self.get()) m->log("rewarded video complete " + type + " " + std::to_string(amount));
    };
    calls.onClosed = [self] {
        auto* m = self.get();
        if (!m) return;
        if (m->rewardedVideoAd) m->network_->Dispose(m->rewardedVideoAd);
        m->rewardedVideoAd = 0;
        m->didRewardClose = true;
        m->log("rewarded video closed");
    };
    rewardedVideoAd = network_->Create(AdKind::RewardedVideo, rewardUnitId, AdPosition::Top, std::move(calls));
    network_->Load(rewardedVideoAd);
}

void FacebookAdManager::ShowRewardedVideo() {
    // Both the flag and the id are needed: the flag says a load finished, and the id drops to 0
    // when the video is closed.
    if (!network_ || !isRewardLoaded || !rewardedVideoAd) {
        log("rewarded video not loaded");
        return;
    }
    network_->Show(rewardedVideoAd);
    isRewardLoaded = false;
}

}  // namespace ludo

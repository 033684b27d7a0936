// The manager of the Facebook Audience Network: a banner, an interstitial and a rewarded video from
// the placement identifiers of the ad configuration. Created by the "facebook" ad template as a
// child of the backend client, which hands it the configuration through Init(). Nothing reloads
// until the next Init(), so each interstitial and video is shown at most once per run. Ad outcomes
// are only logged; a rewarded video grants nothing.
#pragma once

#include <memory>
#include <string>

#include "backend/api_manager.h"
#include "platform/engine/engine.h"
#include "platform/services/ad_network.h"

namespace ludo {

class FacebookAdManager : public Component {
public:
    static constexpr const char* TypeName = "FacebookAdManager";
    // The network's banner height, in points.
    static constexpr int BannerHeight = 50;

    // The network the ads come from (started when the manager is created); null runs the manager
    // without ads (every call is skipped).
    explicit FacebookAdManager(std::shared_ptr<AdNetwork> network);

    // The live manager of this engine, or none.
    static Ref<FacebookAdManager> Inst(Engine& engine);

    // The network's ad objects (0: none).
    AdId adView = 0;
    AdId interstitialAd = 0;
    AdId rewardedVideoAd = 0;
    bool isInterstialLoaded = false;
    bool didInterstialClose = false;
    bool isRewardLoaded = false;
    bool didRewardClose = false;

    // Placement identifiers from the configuration; an empty one skips that ad kind.
    std::string bannerUnitId, interstialUnitId, rewardUnitId;

    // Stores the identifiers; loads a banner for the top, an interstitial and a rewarded video.
    void Init(const AdsResponse& response);
    // Disposes any banner and loads a new one at the position; it shows there once loaded.
    void LoadBanner(AdPosition position);
    // Disposes the banner.
    void destoryBanner();
    void LoadInterstitial();
    // Shows the interstitial when loaded and clears isInterstialLoaded; otherwise nothing.
    void ShowInterstitial();
    void LoadRewardedVideo();
    // Shows the rewarded video when loaded and clears isRewardLoaded; otherwise nothing.
    void ShowRewardedVideo();

    AdNetwork* adNetwork() const { return network_.get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void log(const std::string& text);

    std::shared_ptr<AdNetwork> network_;
};

}  // namespace ludo

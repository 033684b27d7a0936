// The manager of the AdMob network: one banner, one interstitial and one rewarded video, from the
// placement identifiers of the ad configuration. Created by the "admob" ad template as a child of
// the backend client, which hands it the configuration through Init(). Ad outcomes are only
// logged; a rewarded video grants nothing.
#pragma once

#include <memory>
#include <string>

#include "backend/api_manager.h"
#include "platform/engine/engine.h"
#include "platform/services/ad_network.h"

namespace ludo {

class AdmobManager : public Component {
public:
    static constexpr const char* TypeName = "AdmobManager";

    // The network the ads come from; null runs the manager without ads (every call is skipped).
    explicit AdmobManager(std::shared_ptr<AdNetwork> network);

    // The live manager of this engine, or none.
    static Ref<AdmobManager> Inst(Engine& engine);

    // The network's ad objects (0: none).
    AdId bannerView = 0;
    AdId interstitial = 0;
    AdId rewardBasedVideo = 0;
    // The last reward the network reported; kept, not used.
    double rewardAmount = 0;

    // Placement identifiers from the configuration; an empty one skips that ad kind.
    std::string appId, bannerUnitId, interstialUnitId, rewardUnitId;

    // Stores the identifiers, starts the network, loads an interstitial and a rewarded video and
    // shows a banner at the top.
    void Init(const AdsResponse& response);
    // Recreates the banner at the position and loads it (it shows once loaded).
    void ShowBanner(AdPosition position);
    // Hides (false) or shows (true) the banner.
    void BannerVisisbility(bool visible);
    // Shows the interstitial when loaded, otherwise requests a new one.
    void ShowInterstial();
    // Shows the rewarded video when loaded, otherwise nothing.
    void ShowRewardBasedVideo();

    AdNetwork* adNetwork() const { return network_.get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void RequestBanner(AdPosition position);
    void RequestInterstitial();
    void RequestRewardBasedVideo();
    void log(const std::string& text);

    std::shared_ptr<AdNetwork> network_;
};

}  // namespace ludo

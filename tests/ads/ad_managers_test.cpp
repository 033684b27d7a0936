// The two ad managers on a recording ad network: what Init loads from the configuration, the
// reload rules of each network, the placements through whichever manager exists, and the
// managers' class-wide instance per engine.
#include <gtest/gtest.h>

#include <memory>

#include "ads/ad_placements.h"
#include "ads/admob_manager.h"
#include "ads/facebook_ad_manager.h"
#include "platform/engine/engine.h"
#include "platform/services/ad_network.h"

namespace ludo {
namespace {

// Runs both ad managers against a recording network that keeps each ad's identifier, position,
// load and show counts, and lets a test fire loaded, closed, failed and rewarded by hand. A
// manager is added to an engine object and then given its configuration through Init, which
// requests the ads. After that, tests call the manager directly or use the placement functions,
// which find it through the engine. A disposed ad leaves the network's records, so its absence is
// the proof of disposal.
AdsResponse fullConfiguration() {
    AdsResponse r;
    // The identifiers all differ, so an ad requested with another kind's or the other network's
    // key is caught by comparing the text.
    r.native_key = "app-1";
    r.banner_key = "am-banner";
    r.interstitial_key = "am-inter";
    r.rewarded = "am-video";
    r.fb_banner = "fb-banner";
    r.fb_interstitial = "fb-inter";
    // Despite its name, this key feeds the Facebook rewarded video: emptying it is what removes
    // that kind in the skip test.
    r.fb_medium_rectangle = "fb-video";
    return r;
}

// One engine and one network for each test. Tests that loop over cases create their own pair
// inside the loop, so ads from one case are not counted in the next.
struct Ads : ::testing::Test {
    Engine engine;
    std::shared_ptr<RecordingAdNetwork> network = std::make_shared<RecordingAdNetwork>();

    template <class Manager>
    Manager& make(const AdsResponse& config = fullConfiguration()) {
        ObjectRef o = engine.CreateObject(Manager::TypeName);
        auto& m = o->AddComponent<Manager>(network);
        m.Init(config);
        return m;
    }
    // Expects exactly one live ad of the kind. The check is not fatal, so with none it returns 0,
    // the value the managers' handles hold when they have no ad.
    AdId only(AdKind kind) {
        auto ids = network->of(kind);
        EXPECT_EQ(ids.size(), 1u) << adKindName(kind);
        return ids.empty() ? 0 : ids.front();
    }
    // Throws for an ad that has been disposed, so tests look up the manager's current handle and
    // use count() to check that an old ad is gone.
    const RecordingAdNetwork::Ad& ad(AdId id) { return network->ads.at(id); }
};

TEST_F(Ads, AdmobInitStartsTheNetworkAndLoadsEveryKindWithItsIdentifier) {
    auto& m = make<AdmobManager>();
    EXPECT_EQ(network->started, std::vector<std::string>{"app-1"});
    const AdId banner = only(AdKind::Banner), inter = only(AdKind::Interstitial), video = only(AdKind::RewardedVideo);
    EXPECT_EQ(ad(banner).unitId, "am-banner");
    EXPECT_EQ(ad(banner).position, AdPosition::Top);
    EXPECT_EQ(ad(inter).unitId, "am-inter");
    EXPECT_EQ(ad(video).unitId, "am-video");
    // One load each: Init must neither leave an ad unrequested nor ask for it twice.
    for (AdId id : {banner, inter, video}) EXPECT_EQ(ad(id).loads, 1);
    EXPECT_EQ(m.bannerView, banner);
    EXPECT_EQ(m.interstitial, inter);
    EXPECT_EQ(m.rewardBasedVideo, video);
}

TEST_F(Ads, AnEmptyIdentifierSkipsThatKindOnBothNetworks) {
    struct Case {
        const char* name;
        // A pointer to a member lets each row name the one field to empty, while the rest of the
        // configuration stays complete.
        std::string AdsResponse::*field;
        bool facebook;
        AdKind skipped;
    } cases[] = {
        {"admob banner", &AdsResponse::banner_key, false, AdKind::Banner},
        {"admob interstitial", &AdsResponse::interstitial_key, false, AdKind::Interstitial},
        {"admob video", &AdsResponse::rewarded, false, AdKind::RewardedVideo},
        {"facebook banner", &AdsResponse::fb_banner, true, AdKind::Banner},
        {"facebook interstitial", &AdsResponse::fb_interstitial, true, AdKind::Interstitial},
        {"facebook video", &AdsResponse::fb_medium_rectangle, true, AdKind::RewardedVideo},
    };
    for (const auto& c : cases) {
        Engine e;
        auto net = std::make_shared<RecordingAdNetwork>();
        AdsResponse config = fullConfiguration();
        config.*c.field = "";
        ObjectRef o = e.CreateObject("manager");
        if (c.facebook)
            o->AddComponent<FacebookAdManager>(net).Init(config);
        else
            o->AddComponent<AdmobManager>(net).Init(config);
        // The other two kinds must still have one ad each, so an empty identifier does not stop
        // the rest of Init.
        for (AdKind kind : {AdKind::Banner, AdKind::Interstitial, AdKind::RewardedVideo})
            EXPECT_EQ(net->of(kind).size(), kind == c.skipped ? 0u : 1u) << c.name << ": " << adKindName(kind);
        // The placements ask nothing of the network for the skipped kind either.
        AdsResultShown(e);
        // The match placement normally creates a new bottom banner. With an empty banner
        // identifier it must not create one.
        AdsTableScreenOpened(e);
        AdsMatchStarted(e);
        EXPECT_TRUE(net->of(c.skipped).empty()) << c.name;
    }
}

TEST_F(Ads, AdmobInterstitialShowsWhenLoadedElseRequestsANewOne) {
    auto& m = make<AdmobManager>();
    const AdId first = m.interstitial;
    // Showing too early disposes the waiting interstitial and requests another, which is not shown
    // either: the new ad has 1 load and 0 shows.
    m.ShowInterstial();  // not loaded yet
    EXPECT_EQ(ad(m.interstitial).shows, 0);
    EXPECT_NE(m.interstitial, first) << "a new interstitial is requested";
    EXPECT_EQ(ad(m.interstitial).loads, 1);
    EXPECT_EQ(network->of(AdKind::Interstitial).size(), 1u) << "the old one is disposed";

    // Once the replacement reports that it is loaded, the same call shows it and keeps the handle.
    network->loaded(m.interstitial);
    const AdId shown = m.interstitial;
    m.ShowInterstial();
    EXPECT_EQ(ad(shown).shows, 1);
    EXPECT_EQ(m.interstitial, shown) << "a loaded interstitial is shown, not replaced";
}

TEST_F(Ads, AdmobReloadsAnInterstitialAfterItClosesOnlyWhenTheNetworkIsReachable) {
    for (bool reachable : {true, false}) {
        Engine e;
        auto net = std::make_shared<RecordingAdNetwork>();
        auto& m = e.CreateObject("m")->AddComponent<AdmobManager>(net);
        m.Init(fullConfiguration());
        net->loaded(m.interstitial);
        m.ShowInterstial();
        const AdId shown = m.interstitial;
        // Reachability changes after the ad is shown and before it closes, so the result depends
        // on the state at closing time.
        net->reachable = reachable;
        net->closed(shown);
        if (reachable) {
            EXPECT_NE(m.interstitial, shown);
            EXPECT_EQ(net->ads.at(m.interstitial).loads, 1);
        } else {
            EXPECT_EQ(m.interstitial, shown) << "nothing is requested without the network";
        }
    }
}

TEST_F(Ads, AdmobRecordsARewardAndLoadsTheNextVideoButRetriesNothingElse) {
    auto& m = make<AdmobManager>();
    const AdId video = m.rewardBasedVideo;
    // Unlike the interstitial, a video that is not loaded is left as it is: same ad, still 1 load
    // and 0 shows.
    m.ShowRewardBasedVideo();  // not loaded: nothing
    EXPECT_EQ(ad(video).shows, 0);
    EXPECT_EQ(ad(video).loads, 1);

    network->loaded(video);
    m.ShowRewardBasedVideo();
    EXPECT_EQ(ad(video).shows, 1);
    // The reward stores the amount and loads again on the same ad, so its count goes from 1 to 2
    // with no new handle.
    network->rewarded(video, "coins", 7.5);
    EXPECT_DOUBLE_EQ(m.rewardAmount, 7.5);
    EXPECT_EQ(ad(video).loads, 2) << "the next video is requested after a reward";

    // Closed early or failed: no retry.
    network->closed(video);
    // Neither closing nor failing counts as a reward, so the video's loads stay at 2.
    network->failed(video, "no fill");
    network->failed(m.interstitial, "no fill");
    const AdId inter = m.interstitial;
    EXPECT_EQ(ad(video).loads, 2);
    EXPECT_EQ(ad(inter).loads, 1);
}

TEST_F(Ads, AdmobBannerMovesToTheBottomAndHidesInTheMenu) {
    auto& m = make<AdmobManager>();
    const AdId top = m.bannerView;
    // The banner moves by replacement: the top ad is disposed and a new one is requested at the
    // bottom, so the old handle is no longer valid.
    AdsMatchStarted(engine);
    EXPECT_FALSE(network->ads.count(top)) << "the top banner is replaced";
    EXPECT_EQ(ad(m.bannerView).position, AdPosition::Bottom);
    EXPECT_EQ(ad(m.bannerView).loads, 1);
    // The menu only hides the AdMob banner. The ad is kept, which is why BannerVisisbility(true)
    // can bring it back without a new load.
    AdsMenuStarted(engine);
    EXPECT_TRUE(ad(m.bannerView).hidden);
    m.BannerVisisbility(true);
    EXPECT_FALSE(ad(m.bannerView).hidden);
}

TEST_F(Ads, FacebookShowsEachVideoAndInterstitialAtMostOncePerRun) {
    auto& m = make<FacebookAdManager>();
    EXPECT_EQ(network->started.size(), 1u) << "the network starts with the manager";
    const AdId video = m.rewardedVideoAd, inter = m.interstitialAd;
    AdsTableScreenOpened(engine);  // not loaded yet: nothing
    EXPECT_EQ(ad(video).shows, 0);

    network->loaded(video);
    EXPECT_TRUE(m.isRewardLoaded);
    EXPECT_FALSE(m.didRewardClose);
    // The first call shows the video and clears isRewardLoaded, so the second does nothing and the
    // count stays at 1.
    AdsTableScreenOpened(engine);
    AdsTableScreenOpened(engine);  // the second table screen finds nothing loaded
    EXPECT_EQ(ad(video).shows, 1);
    EXPECT_FALSE(m.isRewardLoaded);
    network->closed(video);
    EXPECT_TRUE(m.didRewardClose);
    EXPECT_FALSE(network->ads.count(video)) << "a closed video is disposed";
    EXPECT_EQ(m.rewardedVideoAd, 0u);
    // The handle is now 0, and the placement must cope with that without requesting another video.
    AdsTableScreenOpened(engine);
    EXPECT_EQ(network->of(AdKind::RewardedVideo).size(), 0u) << "nothing reloads";

    // The interstitial follows the same path through the result placement: loaded, shown once
    // despite two calls, then disposed on closing.
    network->loaded(inter);
    AdsResultShown(engine);
    AdsResultShown(engine);
    EXPECT_EQ(ad(inter).shows, 1);
    network->closed(inter);
    EXPECT_TRUE(m.didInterstialClose);
    EXPECT_EQ(network->of(AdKind::Interstitial).size(), 0u);
}

TEST_F(Ads, FacebookBannerShowsWhereItLoadedAndIsDisposedInTheMenu) {
    auto& m = make<FacebookAdManager>();
    EXPECT_EQ(ad(m.adView).position, AdPosition::Top);
    AdsMatchStarted(engine);
    const AdId bottom = m.adView;
    EXPECT_EQ(ad(bottom).position, AdPosition::Bottom);
    EXPECT_EQ(network->of(AdKind::Banner).size(), 1u);
    EXPECT_EQ(ad(bottom).shows, 0) << "shown once loaded";
    // The loaded event itself shows the Facebook banner, without a further call from the
    // placement.
    network->loaded(bottom);
    EXPECT_EQ(ad(bottom).shows, 1);
    // Here the menu disposes the banner and resets the handle to 0, where the AdMob manager only
    // hides it.
    AdsMenuStarted(engine);
    EXPECT_EQ(m.adView, 0u);
    EXPECT_FALSE(network->ads.count(bottom));
}

TEST_F(Ads, PlacementsGoToAdmobFirstAndAreSkippedWithoutAManager) {
    // No manager: every placement is a no-op.
    AdsMenuStarted(engine);
    AdsTableScreenOpened(engine);
    AdsMatchStarted(engine);
    AdsResultShown(engine);
    EXPECT_TRUE(network->ads.empty());

    // Facebook is created first, so AdMob's precedence cannot come from the order of creation.
    // Both use the same network, which makes an unwanted request visible.
    auto& facebook = make<FacebookAdManager>();
    auto& admob = make<AdmobManager>();
    const AdId fbBanner = facebook.adView;
    AdsMatchStarted(engine);
    EXPECT_EQ(ad(fbBanner).position, AdPosition::Top) << "Facebook is not asked while AdMob exists";
    EXPECT_EQ(ad(admob.bannerView).position, AdPosition::Bottom);
}

TEST_F(Ads, EachEngineHasItsOwnInstanceAndADestroyedManagerIsNone) {
    Engine other;
    auto& m = make<AdmobManager>();
    EXPECT_EQ(AdmobManager::Inst(engine).get(), &m);
    EXPECT_FALSE(AdmobManager::Inst(other));
    EXPECT_FALSE(FacebookAdManager::Inst(engine));
    const AdId banner = m.bannerView;
    // Removal is complete only after the next Step, so the instance and the banner are checked
    // after that frame.
    engine.Destroy(m.objectRef());
    engine.Step();
    EXPECT_FALSE(AdmobManager::Inst(engine));
    EXPECT_FALSE(network->ads.count(banner)) << "its ads are disposed with it";
    AdsResultShown(engine);  // skipped, no stale manager
}

}  // namespace
}  // namespace ludo

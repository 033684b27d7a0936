// The ad configuration of the real web backend through the backend client: the manager each
// `adtype` makes, and the house ads the desktop network shows for its placements (pictures and
// click addresses from the backend, the overlay, the reload rules, ads that cannot load).
#include <gtest/gtest.h>

#include "ads/ad_backend.h"
#include "ads/ad_placements.h"
#include "ads/ad_templates.h"
#include "ads/admob_manager.h"
#include "ads/facebook_ad_manager.h"
#include "backend/backend_fixture.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/picture_io.h"
#include "platform/services/ads/house_ad_network.h"

namespace ludo::test {
namespace {

// These tests run the ad managers against a served ad configuration and check what reaches the
// screen, the browser and the log. The fixture starts a backend, points a client at its address,
// builds a house network on that client's engine and installs the ad templates with it. From then
// on nothing happens until frames are stepped: a test pumps until a manager or an ad appears,
// calls the placement functions a game screen would call, and reads the network's state by ad id,
// where 0 means no ad.
const char* kUnits = R"("pictureFolder": "pictures", "units": {
    "strip": {"picture": "strip.png", "click": "https://example.org/offer"},
    "gone": {"picture": "missing.png"},
    "house-interstitial": {"picture": "generated:interstitial", "click": "https://example.org/inter"},
    "house-video": {"picture": "generated:video"}})";

// The units text closes its own braces but not the outer object, which is closed here. The keys
// therefore come as bare JSON members without a trailing comma, and there must be at least one,
// since a comma always follows them.
std::string section(const std::string& keys) { return "{" + keys + ", " + kUnits + "}"; }

// Members are destroyed in reverse order: the network reference goes first, then the client with
// its engine, and the server last, so the client never outlives the server it fetches from.
struct HouseAds : ::testing::Test {
    std::unique_ptr<AdBackend> backend;
    std::unique_ptr<BackendApp> app;
    std::shared_ptr<HouseAdNetwork> network;

    void start(const std::string& keys) {
        backend = std::make_unique<AdBackend>(section(keys));
        ASSERT_TRUE(backend->running());
        app = std::make_unique<BackendApp>(backend->base());
        HouseAdSettings settings;
        // The picture address is derived from the configuration address, so both come from the
        // server started above, whatever its address is.
        settings.serviceUrl = HouseAdNetwork::serviceFolder(app->api().settings().adConfigURL);
        // Short enough for a test to sit through: running 2.5 seconds passes the end of a video.
        settings.videoSeconds = 2;
        Engine& e = app->engine();
        // The decoder keeps a reference to the engine, so it may only be called while the client
        // is alive.
        network = HouseAdNetwork::create(e, settings, [&e](const std::string& bytes, const std::string& name) {
            return decodePicture(bytes.data(), bytes.size(), e.log(), name);
        });
        InstallAdTemplates(app->api(), network);
    }
    // Answers arrive from a real server after an unknown number of frames, so tests wait on a
    // condition and not on a frame count.
    bool pump(const std::function<bool()>& done) {
        return pumpUntil([&] { app->engine().Step(); }, done);
    }
    Engine& engine() { return app->engine(); }
};

// Each case builds its own server and client and leaves the fixture's members empty. The keys are
// the same in every case, so the type alone decides the outcome; "none" and the unknown "unity"
// must end alike.
TEST_F(HouseAds, EachAdtypeMakesItsManagerUnderTheBackendClientOrNone) {
    struct Case {
        const char* adtype;
        bool admob, facebook;
    } cases[] = {{"admob", true, false}, {"facebook", false, true}, {"none", false, false}, {"unity", false, false}};
    for (const auto& c : cases) {
        AdBackend server(section(std::string(R"("adtype": ")") + c.adtype +
                                 R"(", "native_key": "house-app", "banner_key": "strip", "fb_banner": "strip")"));
        ASSERT_TRUE(server.running());
        BackendApp client(server.base());
        // A recording network stands in for the house one, so the calls a manager makes can be
        // read back.
        auto recording = std::make_shared<RecordingAdNetwork>();
        InstallAdTemplates(client.api(), recording);
        LogCapture log(client.engine().log());
        Engine& e = client.engine();
        // Either a manager or the refusal in the log ends the wait, so the cases without a manager
        // finish too.
        ASSERT_TRUE(client.pumpUntil([&] {
            return AdmobManager::Inst(e) || FacebookAdManager::Inst(e) || log.contains("No Adstype available or Invalid AdType!");
        })) << c.adtype;
        // A little more time, so that a second manager made by mistake would be there to fail the
        // checks below.
        client.pumpFor(std::chrono::milliseconds(30));
        EXPECT_EQ(bool(AdmobManager::Inst(e)), c.admob) << c.adtype;
        EXPECT_EQ(bool(FacebookAdManager::Inst(e)), c.facebook) << c.adtype;
        if (auto m = AdmobManager::Inst(e)) {
            EXPECT_EQ(m->gameObject().parent(), client.api().objectRef());
            EXPECT_EQ(m->bannerUnitId, "strip");
            EXPECT_EQ(recording->started, std::vector<std::string>{"house-app"});
        }
        if (auto m = FacebookAdManager::Inst(e)) {
            EXPECT_EQ(m->gameObject().parent(), client.api().objectRef());
            EXPECT_EQ(m->bannerUnitId, "strip");
        }
        if (!c.admob && !c.facebook) {
            EXPECT_TRUE(recording->ads.empty()) << c.adtype;
        }
    }
}

TEST_F(HouseAds, AdmobPlacementsShowTheBackendsPicturesAndReloadAsTheyShould) {
    start(R"("adtype": "admob", "native_key": "house-app", "banner_key": "strip",
             "interstitial_key": "house-interstitial", "rewarded": "house-video")");
    ASSERT_TRUE(pump([&] { return AdmobManager::Inst(engine()) && network->bannerOnScreen(); }));
    auto m = AdmobManager::Inst(engine());

    // The banner Init shows: the backend's picture in a strip at the top.
    ObjectRef strip = network->overlay()->findChild("HouseBanner");
    ASSERT_TRUE(strip);
    // Anchors count downwards: 0 is the top edge here, and the match's banner is checked for 1,
    // the bottom edge.
    EXPECT_EQ(strip->rect().anchorMin.y, 0.0f);
    auto* picture = strip->findChild("Picture")->GetComponent<Image>();
    ASSERT_TRUE(picture->picture);
    // The width and one pixel tell the served strip picture from any other, so a blank or
    // substitute image fails.
    EXPECT_EQ(picture->picture->width, 320);
    EXPECT_EQ(picture->picture->get(10, 10), kStripGreen);
    picture->gameObject().GetComponent<Button>()->Click();
    EXPECT_EQ(app->browser->opened, std::vector<std::string>{"https://example.org/offer"});

    // The result window's interstitial, its click, and a new one requested once it closes.
    ASSERT_TRUE(pump([&] { return network->IsLoaded(m->interstitial); }));
    // The id is kept because the manager replaces its own once the ad closes, and the comparison
    // below needs the old one.
    const AdId first = m->interstitial;
    AdsResultShown(engine());
    EXPECT_EQ(network->fullScreenOnScreen(), first);
    network->Click(first);
    EXPECT_EQ(app->browser->opened.back(), "https://example.org/inter");
    network->CloseFullScreen();
    engine().Step();
    EXPECT_NE(m->interstitial, first);
    ASSERT_TRUE(pump([&] { return network->IsLoaded(m->interstitial); }));

    // A table screen's rewarded video: its reward is recorded (and grants nothing) and the next
    // video is requested.
    ASSERT_TRUE(pump([&] { return network->IsLoaded(m->rewardBasedVideo); }));
    AdsTableScreenOpened(engine());
    EXPECT_EQ(network->fullScreenOnScreen(), m->rewardBasedVideo);
    // Half a second beyond the two-second video, so the reward is earned before the close.
    engine().RunFor(2.5);
    EXPECT_DOUBLE_EQ(m->rewardAmount, 1);
    network->CloseFullScreen();
    ASSERT_TRUE(pump([&] { return network->IsLoaded(m->rewardBasedVideo); }));

    // The match moves the banner to the bottom; the menu hides it; the overlay outlives scenes.
    AdsMatchStarted(engine());
    // Comparing with the manager's current banner id matters: a non-zero id alone could still be
    // the earlier banner.
    ASSERT_TRUE(pump([&] { return network->bannerOnScreen() == m->bannerView; }));
    EXPECT_EQ(network->overlay()->findChild("HouseBanner")->rect().anchorMin.y, 1.0f);
    // The scene builds nothing, so an overlay found after loading it must have survived the
    // change.
    engine().RegisterScene("Elsewhere", [](Engine&) {});
    engine().LoadScene("Elsewhere");
    engine().Step();
    ASSERT_TRUE(network->overlay());
    EXPECT_TRUE(network->overlay()->findChild("HouseBanner"));
    AdsMenuStarted(engine());
    EXPECT_EQ(network->bannerOnScreen(), 0u);
}

// Three different gaps: "gone" has a unit whose picture cannot be fetched, the interstitial key is
// empty, and "nope" has no unit at all.
TEST_F(HouseAds, AMissingPictureOrIdentifierSkipsThatAdAndTheGameGoesOn) {
    start(R"("adtype": "admob", "banner_key": "gone", "interstitial_key": "", "rewarded": "nope")");
    LogCapture log(engine().log());
    // Both messages are awaited together, since the two loads may fail in either order.
    ASSERT_TRUE(pump([&] {
        return log.contains("house banner \"gone\": not loaded") && log.contains("house rewarded video \"nope\": not loaded");
    }));
    auto m = AdmobManager::Inst(engine());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->interstitial, 0u) << "no identifier, no interstitial";
    // Every placement is asked for its ad with nothing loaded, then a second passes in which a
    // late ad could still appear.
    AdsResultShown(engine());
    AdsTableScreenOpened(engine());
    AdsMatchStarted(engine());
    engine().RunFor(1);
    EXPECT_EQ(network->fullScreenOnScreen(), 0u);
    EXPECT_EQ(network->bannerOnScreen(), 0u);
    EXPECT_TRUE(log.contains("banner failed to load"));
    EXPECT_TRUE(log.contains("rewarded video not loaded"));
}

// The medium rectangle key supplies the rewarded video, and the empty interstitial key leaves that
// ad's id at 0.
TEST_F(HouseAds, FacebookShowsTheHouseVideoAtMostOncePerRun) {
    start(R"("adtype": "facebook", "fb_banner": "strip", "fb_interstitial": "", "fb_medium_rectangle": "house-video")");
    ASSERT_TRUE(pump([&] { return FacebookAdManager::Inst(engine()) && FacebookAdManager::Inst(engine())->isRewardLoaded; }));
    auto m = FacebookAdManager::Inst(engine());
    EXPECT_TRUE(pump([&] { return network->bannerOnScreen() != 0; })) << "the banner shows where it loaded";
    AdsTableScreenOpened(engine());
    const AdId video = network->fullScreenOnScreen();
    ASSERT_NE(video, 0u);
    network->CloseFullScreen();
    engine().Step();
    EXPECT_TRUE(m->didRewardClose);
    // The second table screen finds the only video used up; the second that follows gives a reload
    // time to show itself.
    AdsTableScreenOpened(engine());
    engine().RunFor(1);
    EXPECT_EQ(network->fullScreenOnScreen(), 0u) << "nothing reloads within the run";
    EXPECT_EQ(m->interstitialAd, 0u);
    AdsResultShown(engine());
    EXPECT_EQ(network->fullScreenOnScreen(), 0u);
}

}  // namespace
}  // namespace ludo::test

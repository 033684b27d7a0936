// The house banner as drawn in a match: the client's match scene on an offscreen target, the ad
// configuration and pictures from the real web backend, and the pixels of the bottom strip.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "ads/ad_backend.h"
#include "ads/ad_placements.h"
#include "ads/ad_templates.h"
#include "ads/admob_manager.h"
#include "app/client.h"
#include "app/window/window_app.h"
#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "platform/render/picture_io.h"
#include "platform/services/ads/house_ad_network.h"

namespace ludo::test {
namespace {

bool orange(Color c) { return c.r > 200 && c.g > 100 && c.g < 180 && c.b < 90; }

TEST(MatchBannerView, TheHouseBannerIsDrawnAlongTheBottomOfTheMatch) {
    AdBackend backend(R"({"adtype": "admob", "banner_key": "house-banner"})");
    ASSERT_TRUE(backend.running());
    Engine engine;
    OffscreenApp app{engine, 720, 1280};
    ASSERT_TRUE(app.valid());
    ClientOptions options;
    options.table.seats = 2;
    WireClient(engine, options);

    ObjectRef holder = engine.CreateObject("APIManager");
    holder->DontDestroyOnLoad();
    auto& api = holder->AddComponent<APIManager>();
    api.configure(BackendSettings::at(backend.base()));
    HouseAdSettings settings;
    settings.serviceUrl = HouseAdNetwork::serviceFolder(api.settings().adConfigURL);
    auto network = HouseAdNetwork::create(engine, settings, [&engine](const std::string& bytes, const std::string& name) {
        return decodePicture(bytes.data(), bytes.size(), engine.log(), name);
    });
    InstallAdTemplates(api, network);
    const auto step = [&] { app.step(); };
    ASSERT_TRUE(pumpUntil(step, [&] { return AdmobManager::Inst(engine) && network->bannerOnScreen(); }));

    // The match table asks for the bottom banner when it first runs.
    StartOfflineMatch(engine, options.table);
    auto m = AdmobManager::Inst(engine);
    ASSERT_TRUE(pumpUntil(step, [&] {
        auto* table = GameManager::Instance(engine).gameGUIController.get();
        return table && table->AllPlayersReady && network->bannerOnScreen() == m->bannerView;
    }));
    app.step();
    const auto capture = std::filesystem::path(::testing::TempDir()) / "match_house_banner.png";
    if (app.captureToPng(capture)) std::cout << "capture: " << capture.string() << "\n";

    // The generated banner is 960×150 in a 1080×150 strip: orange below its middle line of
    // "text", at the left, middle and right of the picture.
    const Vec2 canvas = engine.canvasSize();
    auto pixel = [&](float x, float y) {
        const Vec2 at = app.renderer().canvasToTarget({x, y});
        return app.target().pixel(static_cast<int>(at.x), static_cast<int>(at.y));
    };
    const float bannerTop = canvas.y - settings.bannerHeight;
    for (float x : {160.0f, 540.0f, 900.0f})
        EXPECT_TRUE(orange(pixel(x, bannerTop + 125))) << "banner at x " << x;

    // Hidden in the menu: the same pixels are the match's own.
    AdsMenuStarted(engine);
    app.step();
    app.step();
    for (float x : {160.0f, 540.0f, 900.0f})
        EXPECT_FALSE(orange(pixel(x, bannerTop + 125))) << "no banner at x " << x;
}

}  // namespace
}  // namespace ludo::test

// The desktop ad network: house ads that the web backend's ad configuration names. For each
// placement identifier the ad service ("house_ad.php" next to the configuration's "api.php")
// answers a picture address and a click address; the picture is fetched through the HTTP client
// and shown on an overlay that survives scene loads: a banner strip at the top or bottom, or a
// full-screen interstitial or "video" with a close control. A click opens the click address in
// the system browser (Services::browser).
//
// Nothing here blocks the frame: requests advance in service(), once per frame, and every
// notification runs there too. A missing identifier, an unknown placement, a failed request or
// bytes that are no picture end that ad's load with onFailedToLoad; the game goes on. Every
// outcome is logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"
#include "platform/engine/serviced.h"
#include "platform/services/ad_network.h"
#include "platform/services/http/http_client.h"

namespace ludo {

struct HouseAdSettings {
    // The ad service's folder, ending in "/" (HouseAdNetwork::serviceFolder of the configuration
    // address gives it).
    std::string serviceUrl;
    float bannerHeight = 150;  // canvas units: the phone's 50-point banner on the 1080-unit canvas
    double videoSeconds = 5;   // how long a rewarded video runs before it reports its reward
    std::chrono::milliseconds timeout{15000};
    std::size_t maxPictureBytes = 2u << 20;
};

// Pixels from a downloaded picture's bytes; null when they are no picture. The app passes the
// renderer's decoder (the services layer decodes no image formats itself).
using PictureDecoder = std::function<PicturePtr(const std::string& bytes, const std::string& name)>;

class HouseAdNetwork final : public AdNetwork,
                             public FrameServiced,
                             public std::enable_shared_from_this<HouseAdNetwork> {
public:
    // Registers the network with the engine's serviced clients. The engine must outlive every
    // call into the network; the network's destructor does not touch the engine.
    static std::shared_ptr<HouseAdNetwork> create(Engine& engine, HouseAdSettings settings, PictureDecoder decode);
    ~HouseAdNetwork() override;

    // The folder of an ad-configuration address: "http://h/addmob_admin/api.php" gives
    // "http://h/addmob_admin/".
    static std::string serviceFolder(const std::string& adConfigUrl);

    void Start(const std::string& appId) override;
    AdId Create(AdKind kind, const std::string& unitId, AdPosition position, AdCallbacks callbacks) override;
    void Load(AdId ad) override;
    bool IsLoaded(AdId ad) const override;
    void Show(AdId ad) override;
    void Hide(AdId ad) override;
    void Dispose(AdId ad) override;
    bool NetworkReachable() const override { return reachable_; }

    void service() override;

    // What is on screen (0: nothing) and the overlay's root object (none before the first ad).
    AdId bannerOnScreen() const { return banner_; }
    AdId fullScreenOnScreen() const { return fullScreen_; }
    ObjectRef overlay() const { return root_; }
    // What the ad's picture and its close control do when pressed.
    void Click(AdId ad);
    void CloseFullScreen();

private:
    enum class State { Idle, Loading, Loaded };
    struct Ad {
        AdKind kind = AdKind::Banner;
        std::string unit;
        AdPosition position = AdPosition::Top;
        AdCallbacks calls;
        State state = State::Idle;
        HttpRequestId request = 0;
        std::uint64_t attempt = 0;  // a stale answer of an earlier load is dropped
        PicturePtr picture;
        std::string click;
        bool hidden = false;  // banners: kept off screen until shown again
        ObjectRef view;
    };

    HouseAdNetwork(Engine& engine, HouseAdSettings settings, PictureDecoder decode);
    Ad* find(AdId ad);
    const Ad* find(AdId ad) const;
    void log(AdId ad, const std::string& text) const;
    void fail(AdId ad, const std::string& error);
    void answered(AdId ad, std::uint64_t attempt, const HttpResponse& response);
    void pictureArrived(AdId ad, std::uint64_t attempt, const HttpResponse& response);
    // Runs the listener later, in service(), unless the ad is gone by then.
    void post(AdId ad, std::function<void(const AdCallbacks&)> call);
    ObjectRef ensureRoot();
    void showBanner(AdId ad);
    void showFullScreen(AdId ad);
    void takeDown(Ad& ad);
    void rewardDue(AdId ad);

    Engine& engine_;
    HouseAdSettings settings_;
    PictureDecoder decode_;
    HttpClient http_;
    std::map<AdId, Ad> ads_;
    std::vector<std::pair<AdId, std::function<void(const AdCallbacks&)>>> posted_;
    AdId last_ = 0;
    AdId banner_ = 0;
    AdId fullScreen_ = 0;
    ObjectRef root_;
    bool reachable_ = true;
};

}  // namespace ludo

/*
 * Fills the backend client's two ad template slots with factories that create a manager object and
 * hand it the configuration. InstallHouseAds takes the engine's house-ad network, creating it if
 * needed, and passes it to InstallAdTemplates, which puts AdMob in slot 0 and Facebook in slot 1.
 */
#include "ads/ad_templates.h"

#include "ads/admob_manager.h"
#include "ads/facebook_ad_manager.h"
#include "platform/render/picture_io.h"
#include "platform/services/ads/house_ad_network.h"

namespace ludo {
namespace {

template <class Manager>
std::function<void(ObjectRef, const AdsResponse&)> adTemplate(std::shared_ptr<AdNetwork> network) {
    // The lambda holds its own shared_ptr, so the network lives at least as long as the template.
    return [network](ObjectRef parent, const AdsResponse& response) {
        if (!parent) return;
        Engine& engine = parent->engine();
        ObjectRef object = engine.CreateObject(Manager::TypeName, parent);
        object->AddComponent<Manager>(network).Init(response);
    };
}

struct EngineHouseAds {
    std::shared_ptr<HouseAdNetwork> network;
};

}  // namespace

void InstallAdTemplates(APIManager& api, std::shared_ptr<AdNetwork> network) {
    if (!network) {
        api.adsPrefab = {};
        return;
    }
    api.adsPrefab[0] = adTemplate<AdmobManager>(network);
    api.adsPrefab[1] = adTemplate<FacebookAdManager>(network);
}

void InstallHouseAds(APIManager& api) {
    Engine& engine = api.engine();
    auto& slot = engine.Instance<EngineHouseAds>();
    // Later calls reuse the network, so the service address from the first call's settings stays
    // in force.
    if (!slot.network) {
        HouseAdSettings settings;
        settings.serviceUrl = HouseAdNetwork::serviceFolder(api.settings().adConfigURL);
        Engine* e = &engine;
        slot.network = HouseAdNetwork::create(engine, settings, [e](const std::string& bytes, const std::string& name) {
            return decodePicture(bytes.data(), bytes.size(), e->log(), name);
        });
    }
    InstallAdTemplates(api, slot.network);
}

}  // namespace ludo

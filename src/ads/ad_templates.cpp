#include "ads/ad_templates.h"

#include "ads/admob_manager.h"
#include "ads/facebook_ad_manager.h"

namespace ludo {
namespace {

template <class Manager>
std::function<void(ObjectRef, const AdsResponse&)> adTemplate(std::shared_ptr<AdNetwork> network) {
    return [network](ObjectRef parent, const AdsResponse& response) {
        if (!parent) return;
        Engine& engine = parent->engine();
        ObjectRef object = engine.CreateObject(Manager::TypeName, parent);
        object->AddComponent<Manager>(network).Init(response);
    };
}

}  // namespace

void InstallAdTemplates(APIManager& api, std::shared_ptr<AdNetwork> network) {
    if (!network) {
        api.adsPrefab = {};
        return;
    }
    api.adsPrefab[0] = adTemplate<AdmobManager>(network);
    api.adsPrefab[1] = adTemplate<FacebookAdManager>(network);
}

}  // namespace ludo

/*
 * Maps four moments of the app to ad calls. Each function looks for the engine's AdMob manager
 * first and turns to the Facebook one only if there is none, so at most one manager acts per call.
 */
#include "ads/ad_placements.h"

#include "ads/admob_manager.h"
#include "ads/facebook_ad_manager.h"

namespace ludo {

void AdsMenuStarted(Engine& engine) {
    if (auto admob = AdmobManager::Inst(engine))
        admob->BannerVisisbility(false);
    else if (auto facebook = FacebookAdManager::Inst(engine))
        facebook->destoryBanner();
}

void AdsTableScreenOpened(Engine& engine) {
    if (auto admob = AdmobManager::Inst(engine))
        admob->ShowRewardBasedVideo();
    else if (auto facebook = FacebookAdManager::Inst(engine))
        facebook->ShowRewardedVideo();
}

void AdsMatchStarted(Engine& engine) {
    // Both calls dispose the current banner and create a new one, which replaces the top banner
    // from Init.
    if (auto admob = AdmobManager::Inst(engine))
        admob->ShowBanner(AdPosition::Bottom);
    else if (auto facebook = FacebookAdManager::Inst(engine))
        facebook->LoadBanner(AdPosition::Bottom);
}

void AdsResultShown(Engine& engine) {
    if (auto admob = AdmobManager::Inst(engine))
        admob->ShowInterstial();
    else if (auto facebook = FacebookAdManager::Inst(engine))
        facebook->ShowInterstitial();
}

}  // namespace ludo

// The moments the app shows ads, each through the AdMob manager when it exists, else through the
// Facebook manager, else not at all. None of them waits for an ad.
#pragma once

#include <memory>

#include "backend/api_manager.h"
#include "platform/engine/engine.h"
#include "platform/services/ad_network.h"

namespace ludo {

// The main menu first runs: the banner goes off (hidden on AdMob, disposed on Facebook).
void AdsMenuStarted(Engine& engine);
// A table-selection screen opens: a rewarded video.
void AdsTableScreenOpened(Engine& engine);
// The match table first runs: a banner at the bottom.
void AdsMatchStarted(Engine& engine);
// The match result window is shown: an interstitial.
void AdsResultShown(Engine& engine);

// The ad templates of the backend client: "admob" makes an AdmobManager, "facebook" a
// FacebookAdManager, each as a child of the backend client's object, on the given network, and
// hands it the configuration. A null network leaves both templates empty (no ads).
void InstallAdTemplates(APIManager& api, std::shared_ptr<AdNetwork> network);

}  // namespace ludo

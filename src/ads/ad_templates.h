// The ad templates of the backend client: "admob" makes an AdmobManager, "facebook" a
// FacebookAdManager, each on an object under the backend client's object, on the given network,
// and hands it the configuration. A null network leaves both templates empty (no ads).
#pragma once

#include <memory>

#include "backend/api_manager.h"
#include "platform/services/ad_network.h"

namespace ludo {

void InstallAdTemplates(APIManager& api, std::shared_ptr<AdNetwork> network);

// The desktop's templates: house ads from the backend's ad service beside api's ad configuration
// address, on one house-ad network per engine (made on the first call, kept for every later
// backend client). Call after configure and before the client first runs.
void InstallHouseAds(APIManager& api);

}  // namespace ludo

// The web backend's configuration: one JSON file (docs/backend-api.md lists every key). Each key
// is optional; the defaults serve a local game on this machine. Money values are whole coins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/web/house_ads.h"

namespace ludo::server::web {

struct WebConfig {
    std::vector<std::int64_t> entryAmounts{50, 100, 200, 250, 500, 1000};
    int feePercent = 10;  // the prize is the pot less this share, rounded half to even
    std::int64_t signupBonus = 10;
    std::int64_t referralReward = 5;
    std::int64_t minDeposit = 10, maxDeposit = 10000;
    std::int64_t minWithdraw = 100, maxWithdraw = 10000;
    std::int64_t minVersion = 0;  // "ver" below this answers success 2 with downloadUrl
    std::string downloadUrl = "http://127.0.0.1/download";
    std::string shareUrl = "http://127.0.0.1/ludo";  // gameBitlyUrl of the balance answer
    std::string privacyUrl = "http://127.0.0.1/privacy";
    std::string referTitle = "Refer and earn";
    std::string referDescription =
        "Share your referral code. Your friend gets 10 coins as a sign-up bonus and you earn 5 for "
        "each successful referral.";
    std::vector<std::string> referImages;
    // The answer of addmob_admin/api.php (the text members of the "ads" section); "tc" defaults to
    // privacyUrl when not set.
    int adCounter = 3;
    std::map<std::string, std::string> ads{{"adtype", "none"}};
    // House ads by placement identifier ("ads"."units"), their picture folder ("ads"."pictureFolder",
    // relative to the configuration file's folder) and the largest picture file served.
    std::map<std::string, HouseAd> houseAds{{"house-banner", {"generated:banner", ""}},
                                            {"house-interstitial", {"generated:interstitial", ""}},
                                            {"house-video", {"generated:video", ""}}};
    std::filesystem::path adPictureFolder;
    std::size_t maxAdPictureBytes = 2u << 20;
    bool openMobileLogin = false;  // true: a mobile number signs in from any device
    std::int64_t tokenLifetimeSeconds = 30LL * 24 * 3600;
    std::int64_t gameLifetimeSeconds = 2 * 3600;  // an unsettled game expires after this
    int loginsPerMinute = 30;   // per address, for login, e-mail login and registration
    int resetsPerHour = 10;     // per address, forgotten password and mobile codes
    std::size_t maxPictureBytes = 512 * 1024;
    std::uint32_t maxPictureSide = 1024;
    bool testGateway = true;  // serve the test payment page at deposit.php
    std::string publicUrl;    // base address of this backend for picture links; default from bind
};

// Reads the file; missing keys keep their defaults. Nothing and error filled on an unreadable
// file, invalid JSON, a key of the wrong type or a value out of range.
std::optional<WebConfig> loadWebConfig(const std::filesystem::path& file, std::string& error);

}  // namespace ludo::server::web

// The configuration file: keys override the defaults, anything malformed stops the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "server/web/web_config.h"
#include "support/temp_dir.h"

namespace ludo::server::web {
namespace {

// Checks loadWebConfig by writing JSON text to a real file and loading it: given keys replace
// defaults, while bad syntax, types or ranges give no configuration and a reason in error. The
// tests go through load(), except the one for a path that does not exist and the one that looks at
// the built-in defaults.
std::optional<WebConfig> load(const std::string& text, std::string& error) {
    test::TempDir dir;
    const auto file = dir.path() / "web.json";
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before loadWebConfig reads it.
    std::ofstream(file) << text;
    return loadWebConfig(file, error);
}

TEST(WebConfigFile, KeysOverrideTheDefaults) {
    std::string error;
    auto c = load(R"({"entryAmounts": [10, 20], "feePercent": 5, "minVersion": 7, "openMobileLogin": true,
                      "ads": {"adtype": "admob", "banner_key": "b"}, "referImages": ["http://x/1.png"]})",
                  error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->entryAmounts, (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(c->feePercent, 5);
    EXPECT_EQ(c->minVersion, 7);
    EXPECT_TRUE(c->openMobileLogin);
    EXPECT_EQ(c->ads.at("banner_key"), "b");
    EXPECT_EQ(c->referImages.size(), 1u);
    EXPECT_EQ(c->minDeposit, WebConfig{}.minDeposit);  // untouched keys keep their defaults
}

TEST(WebConfigFile, TheDefaultBonusPaysANewcomersSmallestEntry) {
    const WebConfig defaults;
    // Dereferencing the result requires that the default entryAmounts is not empty.
    const auto smallest = *std::min_element(defaults.entryAmounts.begin(), defaults.entryAmounts.end());
    EXPECT_GE(defaults.signupBonus, smallest);
}

TEST(WebConfigFile, MalformedFilesAreRefusedWithAReason) {
    // The withdrawal limits 500 and 100 are refused as a pair, because the minimum exceeds the
    // maximum.
    for (const char* text : {"not json", "[1, 2]", R"({"feePercent": "ten"})", R"({"feePercent": 101})",
                             R"({"entryAmounts": []})", R"({"entryAmounts": [0]})",
                             R"({"minWithdraw": 500, "maxWithdraw": 100})", R"({"signupBonus": -1})"}) {
        std::string error;
        EXPECT_FALSE(load(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_FALSE(loadWebConfig("/nonexistent/web.json", error));
}

}  // namespace
}  // namespace ludo::server::web

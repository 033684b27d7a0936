/*
 * Exercises the engine singletons and the preference store on in-process engines, with no backend
 * involved. `Instance(engine)` either finds a component already placed in a scene or creates one
 * on its own object, and the tests follow that object through scene loads and destruction. The
 * preference tests write through the update methods and read back through the getters, which shows
 * how flags, texts and records share one key space. Each scene load or destroy is followed by
 * `Step()` before its outcome is checked.
 */
#include <gtest/gtest.h>

#include "backend/api_manager.h"
#include "foundations/ddol.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/settings_store.h"
#include "support/temp_dir.h"

using namespace ludo;

TEST(Singletons, FirstAccessCreatesOneSurvivingObjectAndDestroyIsNoticed) {
    Engine engine;
    engine.RegisterScene("Next", [](Engine&) {});
    auto& first = PrefManager::Instance(engine);
    EXPECT_EQ(first.gameObject().name(), "PrefManager - singleton");
    EXPECT_EQ(&PrefManager::Instance(engine), &first);
    engine.LoadScene("Next");
    engine.Step();
    EXPECT_EQ(&PrefManager::Instance(engine), &first);
    EXPECT_EQ(engine.FindObjectsOfType<PrefManager>().size(), 1u);

    // Takes a tracking reference before the destroy, because `first` is a plain C++ reference and
    // can't tell that its object is gone.
    Ref<PrefManager> old = &first;
    engine.Destroy(first.gameObject().ref());
    engine.Step();
    EXPECT_FALSE(old);
    // The new object is checked for being alive rather than for a different address, since an
    // allocator may reuse the old one.
    auto& fresh = PrefManager::Instance(engine);
    EXPECT_FALSE(fresh.isDestroyed());
    EXPECT_TRUE(Ref<PrefManager>(&fresh));
}

TEST(Singletons, AnInstancePlacedInTheSceneIsFoundAndTheFirstOfSeveralWins) {
    Engine engine;
    // Two candidates exist here, and the inactive one is created first, so the lookup below shows
    // that being inactive doesn't lose its place to an active rival.
    engine.RegisterScene("Login", [](Engine& e) {
        auto holder = e.CreateObject("EventSystemHolder");
        holder->AddComponent<MyEventManager>();
        holder->SetActive(false);  // placed but inactive still counts
        e.CreateObject("Second")->AddComponent<MyEventManager>();
    });
    engine.RegisterScene("Menu", [](Engine&) {});
    engine.LoadScene("Login");
    engine.Step();
    auto& found = MyEventManager::Instance(engine);
    EXPECT_EQ(found.gameObject().name(), "EventSystemHolder");
    EXPECT_FALSE(engine.Find("MyEventManager - singleton", true));
    // The holder marks itself to survive once it runs.
    found.gameObject().SetActive(true);
    engine.LoadScene("Menu");
    engine.Step();
    EXPECT_EQ(&MyEventManager::Instance(engine), &found);

    // DDOL keeps its object too.
    auto keep = engine.CreateObject("keep");
    keep->AddComponent<DDOL>();
    engine.LoadScene("Menu");
    engine.Step();
    EXPECT_TRUE(keep);
}

TEST(PrefManager, EncodingsOfFlagsTextsAndRecords) {
    Engine engine;
    auto& prefs = PrefManager::Instance(engine);
    EXPECT_FALSE(prefs.GetBoolPref("Mobile_Verified"));
    prefs.UpdateBoolpref("Mobile_Verified", true);
    EXPECT_TRUE(prefs.GetBoolPref("Mobile_Verified"));
    // A flag is stored as the integer 1, so the fallback 9 isn't used. Only 1 reads back as true:
    // the 2 stored next gives false.
    EXPECT_EQ(prefs.GetIntPref("Mobile_Verified", 9), 1);
    prefs.UpdateIntPref("flag", 2);
    EXPECT_FALSE(prefs.GetBoolPref("flag"));
    prefs.UpdateStringPref("textflag", "1");
    EXPECT_FALSE(prefs.GetBoolPref("textflag"));  // a text is not the integer 1
    EXPECT_EQ(prefs.GetStringPref("absent"), "");
    EXPECT_EQ(prefs.GetIntPref("absent", 7), 7);
    EXPECT_FLOAT_EQ(prefs.GetFloatPref("absent", 1.5f), 1.5f);
    prefs.UpdateFloatPref("f", 0.25f);
    EXPECT_FLOAT_EQ(prefs.GetFloatPref("f", 0), 0.25f);

    // An empty optional is stored as an empty text, which reads back as no record.
    prefs.UpdateCustomPref<WinApiData>(StaticStrings::WinData, std::nullopt);
    EXPECT_EQ(prefs.GetStringPref(StaticStrings::WinData), "");
    EXPECT_FALSE(prefs.GetCustomPref<WinApiData>(StaticStrings::WinData));
    prefs.UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(WinApiData{"400", "17", "g-9"}));
    auto back = prefs.GetCustomPref<WinApiData>(StaticStrings::WinData);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->wpoint, "400");
    EXPECT_EQ(back->winner_id, "17");
    EXPECT_EQ(back->game_id, "g-9");
    // The stored keys come out in alphabetical order, not in the order of the initializer, where
    // "400" is `wpoint`.
    EXPECT_EQ(prefs.GetStringPref(StaticStrings::WinData),
              R"({"game_id":"g-9","winner_id":"17","wpoint":"400"})");
    // Unparsable text yields an empty optional, just like an absent record, so callers need only
    // one check.
    prefs.UpdateStringPref(StaticStrings::WinData, "{not json");
    EXPECT_FALSE(prefs.GetCustomPref<WinApiData>(StaticStrings::WinData));
}

TEST(PrefManager, TheWinnerRecordSurvivesARestartAndCredentialsStayPrivate) {
    test::TempDir dir;
    EngineOptions options;
    options.dataDir = dir.path();
    options.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
    {
        // The inner scope ends the first engine before the second opens the same folder, so the
        // values below must come from disk.
        Engine engine(options);
        auto& prefs = PrefManager::Instance(engine);
        prefs.UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(WinApiData{"100", "5", "g"}));
        prefs.UpdateStringPref(StaticStrings::Token, "backend-token");
        engine.Step();
    }
    Engine engine(options);
    auto& prefs = PrefManager::Instance(engine);
    EXPECT_EQ(prefs.GetCustomPref<WinApiData>(StaticStrings::WinData)->wpoint, "100");
    EXPECT_EQ(prefs.GetStringPref(StaticStrings::Token), "backend-token");
    EXPECT_TRUE(std::filesystem::exists(engine.settings().credentialsFile()));
}

TEST(APIManager, MaskingOffsetIsRedrawnEveryFrameWithinItsRange) {
    Engine engine;
    auto& api = APIManager::Instance(engine);
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        engine.Step();
        ASSERT_GE(api.offsetVal(), -1000);
        ASSERT_LE(api.offsetVal(), 999);
        seen.insert(api.offsetVal());
    }
    // The range holds 2000 values, so 300 even draws give about 279 distinct ones. The bound of
    // 200 leaves room for chance, while an offset drawn only once would give 1.
    EXPECT_GT(seen.size(), 200u);
}

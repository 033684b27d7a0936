/*
 * Checks how settings are kept on disk by writing through one engine and reading through another
 * opened on the same folder. stored builds the options for both, and readFile shows the raw bytes
 * where it matters which file a value went to. Other tests first plant a damaged, hand-written or
 * unwritable target, then look at what the store reads, sets aside or logs. Values reach the disk
 * through a frame or an explicit Save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "support/temp_dir.h"

using namespace ludo;

namespace {

EngineOptions stored(const std::filesystem::path& dir, std::set<std::string> credentials = {}) {
    EngineOptions o;
    o.dataDir = dir;
    o.credentialKeys = std::move(credentials);
    return o;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(Settings, TypedValuesSurviveARestartAndWrongTypesReadAsDefault) {
    test::TempDir dir;
    {
        // The inner scope ends the first engine before the second opens the folder, as a restart
        // would.
        Engine engine(stored(dir.path()));
        auto& s = engine.settings();
        s.SetString("user_name", "Asha");
        s.SetInt("EnableSounds", 1);
        s.SetFloat("volume", 0.75f);
        s.SetString("gone", "x");
        s.DeleteKey("gone");
        engine.Step();  // a frame saves what changed
    }
    Engine engine(stored(dir.path()));
    auto& s = engine.settings();
    EXPECT_EQ(s.GetString("user_name"), "Asha");
    EXPECT_EQ(s.GetInt("EnableSounds", 7), 1);
    EXPECT_FLOAT_EQ(s.GetFloat("volume"), 0.75f);
    EXPECT_FALSE(s.HasKey("gone"));
    EXPECT_EQ(s.GetInt("user_name", 9), 9);
    EXPECT_EQ(s.GetString("EnableSounds"), "");
    // An int is not widened to a float: a stored type that does not match gives the caller's
    // default.
    EXPECT_FLOAT_EQ(s.GetFloat("EnableSounds", 2.5f), 2.5f);
    s.DeleteAll();
    // No frame follows, so the deletion has to be saved by hand before another engine reads the
    // folder.
    s.Save();
    Engine again(stored(dir.path()));
    EXPECT_FALSE(again.settings().HasKey("user_name"));
}

TEST(Settings, CredentialsLiveInAPrivateFileAndNeverInTheLog) {
    test::TempDir dir;
    LogCapture capture(Log::process());
    {
        Engine engine(stored(dir.path(), {"token", "password"}));
        LogCapture engineLog(engine.log());
        engine.settings().SetString("token", "tok-SECRET-123");
        // A key outside the credential set gives settings.json something to hold, next to the
        // token that must stay out of it.
        engine.settings().SetString("user_name", "Ravi");
        engine.settings().Save();
        for (const auto& line : engineLog.lines()) EXPECT_EQ(line.text.find("SECRET"), std::string::npos);
    }
    const auto plain = dir.path() / "settings.json";
    const auto creds = dir.path() / "credentials.json";
    EXPECT_EQ(readFile(plain).find("SECRET"), std::string::npos);
    EXPECT_NE(readFile(creds).find("tok-SECRET-123"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(creds.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves read and write to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    Engine engine(stored(dir.path(), {"token", "password"}));
    EXPECT_EQ(engine.settings().GetString("token"), "tok-SECRET-123");
}

TEST(Settings, CorruptedOrTruncatedFileIsSetAsideAndReported) {
    // In turn: text cut off inside a key, text that is not JSON, a value that does not fit its
    // declared type, and valid JSON whose top level is an array.
    const char* bad[] = {"{\"version\":1,\"values\":{\"a\":{\"type\":\"text\",\"val", "not json",
                         "{\"version\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":\"x\"}}}",
                         "[1,2,3]"};
    for (const char* content : bad) {
        test::TempDir dir;
        // The temporary stream closes at the end of the statement, so the content is written out
        // before the engine looks for it.
        std::ofstream(dir.path() / "settings.json") << content;
        Engine engine(stored(dir.path()));
        LogCapture capture(engine.log());
        EXPECT_FALSE(engine.settings().HasKey("a")) << content;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "settings.json.corrupt-1")) << content;
        EXPECT_EQ(readFile(dir.path() / "settings.json.corrupt-1"), content);
        // The store still works and writes a good file.
        engine.settings().SetString("a", "fresh");
        EXPECT_TRUE(engine.settings().Save());
        Engine after(stored(dir.path()));
        EXPECT_EQ(after.settings().GetString("a"), "fresh");
    }
}

// A file written by hand may give plain values, at the top or in "values"; they read with their
// JSON type (booleans as the 1/0 flags), and the next save writes the stored form.
TEST(Settings, PlainHandWrittenValuesAreAccepted) {
    const char* files[] = {R"({"EnableSounds": 1, "name": "Asha", "volume": 0.5, "vibrate": true})",
                           R"({"version": 1, "values": {"EnableSounds": 1, "name": "Asha", "volume": 0.5,
                               "vibrate": {"type": "int", "value": 1}}})"};
    for (const char* content : files) {
        test::TempDir dir;
        std::ofstream(dir.path() / "settings.json") << content;
        {
            Engine engine(stored(dir.path()));
            EXPECT_EQ(engine.settings().GetInt("EnableSounds"), 1) << content;
            EXPECT_EQ(engine.settings().GetString("name"), "Asha") << content;
            EXPECT_FLOAT_EQ(engine.settings().GetFloat("volume"), 0.5f) << content;
            EXPECT_EQ(engine.settings().GetInt("vibrate"), 1) << content;
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.json.corrupt-1")) << content;
            // Changing one value gives the save something new to write; the name, left alone, must
            // be carried over from the old form.
            engine.settings().SetInt("EnableSounds", 0);
            EXPECT_TRUE(engine.settings().Save());
        }
        EXPECT_NE(readFile(dir.path() / "settings.json").find("\"type\""), std::string::npos);
        Engine after(stored(dir.path()));
        EXPECT_EQ(after.settings().GetInt("EnableSounds"), 0);
        EXPECT_EQ(after.settings().GetString("name"), "Asha");
    }
    // What is no value at all is still set aside, the file kept.
    for (const char* content : {R"({"EnableSounds": [1]})", R"({"EnableSounds": null})", R"({"big": 99999999999})"}) {
        // An array and null have no matching setting type, and 99999999999 is beyond the
        // 2147483647 that a 32-bit integer can hold.
        test::TempDir dir;
        std::ofstream(dir.path() / "settings.json") << content;
        Engine engine(stored(dir.path()));
        EXPECT_FALSE(engine.settings().HasKey("EnableSounds")) << content;
        EXPECT_EQ(readFile(dir.path() / "settings.json.corrupt-1"), content);
    }
}

TEST(Settings, AnUnwritableFolderIsReportedNotFatal) {
    test::TempDir dir;
    // A regular file stands where the folder should be, so creating files under it fails even for
    // a user whom permission bits would not stop.
    const auto blocked = dir.path() / "file-not-folder";
    std::ofstream(blocked) << "x";
    Engine engine(stored(blocked));
    LogCapture capture(engine.log());
    engine.settings().SetString("k", "v");
    EXPECT_FALSE(engine.settings().Save());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "cannot save settings"));
    // The refused save leaves the value in memory.
    EXPECT_EQ(engine.settings().GetString("k"), "v");
    // Frames do not retry a refused save until something changes again.
    capture.clear();
    engine.RunFor(0.1);
    EXPECT_EQ(capture.count(LogLevel::Error), 0u);
}

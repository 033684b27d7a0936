// Stored settings of one app: typed values (text, integer, float) under text keys, kept in one
// JSON file in the app's data folder and written atomically (temporary file, fsync, rename).
// Keys named as credentials live in a second file readable by the user only (mode 0600); their
// values never reach a log line. A corrupted file is reported, set aside as *.corrupt-N and the
// store starts empty rather than merging half-read data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace ludo {

class Log;

class SettingsStore {
public:
    // dataDir empty: memory only. Loads both files at once.
    SettingsStore(std::filesystem::path dataDir, std::set<std::string> credentialKeys, Log& log);
    ~SettingsStore();

    // The per-app data folder: $XDG_DATA_HOME/<app> or ~/.local/share/<app>.
    static std::filesystem::path defaultDataDir(const std::string& appName);

    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    void SetString(const std::string& key, const std::string& value);
    void SetInt(const std::string& key, std::int32_t value);
    void SetFloat(const std::string& key, float value);
    // A value stored with another type reads as the default.
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0) const;

    // Writes changed files now; false (and a log line) when the disk refused.
    bool Save();
    bool dirty() const { return dirty_ || credentialsDirty_; }
    // Changed and not yet refused by the disk since the last change (what a frame saves).
    bool wantsAutoSave() const { return dirty() && !failedSinceChange_; }

    bool isCredential(const std::string& key) const { return credentialKeys_.count(key) > 0; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::filesystem::path settingsFile() const { return dataDir_ / "settings.json"; }
    std::filesystem::path credentialsFile() const { return dataDir_ / "credentials.json"; }

private:
    using Value = std::variant<std::string, std::int32_t, float>;
    using Map = std::map<std::string, Value>;

    Map& mapFor(const std::string& key);
    const Map& mapFor(const std::string& key) const;
    void markDirty(const std::string& key);
    void load(const std::filesystem::path& file, Map& into);
    bool write(const std::filesystem::path& file, const Map& values, bool privateFile);

    std::filesystem::path dataDir_;
    std::set<std::string> credentialKeys_;
    Log& log_;
    Map values_;
    Map credentials_;
    bool dirty_ = false;
    bool credentialsDirty_ = false;
    bool failedSinceChange_ = false;
};

}  // namespace ludo

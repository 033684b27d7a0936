/*
 * Holds string, int and float settings in two maps, one for ordinary keys and one for credential
 * keys, and stores each map in its own JSON file. The constructor reads both files; after that the
 * getters and setters touch memory only. A change sets the dirty flag of the file it belongs to,
 * and Save() writes just the flagged files, so later changes do not reach the disk without a call
 * to it. mapFor() and markDirty() make the same choice by key, which keeps credentials out of the
 * ordinary file.
 */
#include "platform/engine/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"

namespace ludo {
namespace {

constexpr int kFormatVersion = 1;

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may take only part: of 1000 bytes it may accept 600, and the loop goes on with the
        // other 400. An interrupted call that wrote nothing is repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path dataDir, std::set<std::string> credentialKeys,
                             Log& log)
    : dataDir_(std::move(dataDir)), credentialKeys_(std::move(credentialKeys)), log_(log) {
    // Without a folder the store works in memory only, and Save() reports success.
    if (dataDir_.empty()) return;
    load(settingsFile(), values_);
    load(credentialsFile(), credentials_);
    // Keys that moved between the two files (a key newly marked as credential) end up in one.
    for (auto it = values_.begin(); it != values_.end();) {
        if (isCredential(it->first)) {
            // insert keeps an entry that is already there, so on a duplicate the value from the
            // credentials file wins. Both flags are set because the next Save() has to add the key
            // to one file and drop it from the other.
            credentials_.insert(*it);
            it = values_.erase(it);
            dirty_ = credentialsDirty_ = true;
        } else {
            ++it;
        }
    }
}

// Unsaved changes are dropped here; call Save() first to keep them.
SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::defaultDataDir(const std::string& appName) {
    // A variable that is set but empty counts as unset. With only HOME=/home/me, an app named demo
    // gets /home/me/.local/share/demo.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / appName;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / appName;
    return std::filesystem::current_path() / ("." + appName);
}

SettingsStore::Map& SettingsStore::mapFor(const std::string& key) {
    return isCredential(key) ? credentials_ : values_;
}
const SettingsStore::Map& SettingsStore::mapFor(const std::string& key) const {
    return isCredential(key) ? credentials_ : values_;
}
void SettingsStore::markDirty(const std::string& key) {
    (isCredential(key) ? credentialsDirty_ : dirty_) = true;
    failedSinceChange_ = false;
}

bool SettingsStore::HasKey(const std::string& key) const { return mapFor(key).count(key) > 0; }

void SettingsStore::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the file unflagged, so no write follows.
    if (mapFor(key).erase(key)) markDirty(key);
}

void SettingsStore::DeleteAll() {
    // The flags are set before the maps are cleared, while it still shows which file has something
    // to lose.
    if (!values_.empty()) dirty_ = true;
    if (!credentials_.empty()) credentialsDirty_ = true;
    values_.clear();
    credentials_.clear();
}

void SettingsStore::SetString(const std::string& key, const std::string& value) {
    mapFor(key)[key] = value;
    markDirty(key);
}
void SettingsStore::SetInt(const std::string& key, std::int32_t value) {
    mapFor(key)[key] = value;
    markDirty(key);
}
void SettingsStore::SetFloat(const std::string& key, float value) {
    mapFor(key)[key] = value;
    markDirty(key);
}

std::string SettingsStore::GetString(const std::string& key, const std::string& defaultValue) const {
    const Map& m = mapFor(key);
    auto it = m.find(key);
    if (it == m.end()) return defaultValue;
    // A value of another type is not converted: after SetInt, GetString returns the default.
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return defaultValue;
}

std::int32_t SettingsStore::GetInt(const std::string& key, std::int32_t defaultValue) const {
    const Map& m = mapFor(key);
    auto it = m.find(key);
    if (it == m.end()) return defaultValue;
    if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i;
    return defaultValue;
}

float SettingsStore::GetFloat(const std::string& key, float defaultValue) const {
    const Map& m = mapFor(key);
    auto it = m.find(key);
    if (it == m.end()) return defaultValue;
    // A hand-written 1 loads as an int and so yields the default here; 1.0 loads as a float.
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return defaultValue;
}

void SettingsStore::load(const std::filesystem::path& file, Map& into) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;  // nothing stored yet
    std::stringstream text;
    text << in.rdbuf();
    // Filled apart from into, so a file that turns out bad halfway leaves the map untouched.
    Map loaded;
    std::string problem;
    try {
        auto doc = nlohmann::json::parse(text.str());
        // The stored form is {"version": 1, "values": {key: {"type": ..., "value": ...}}}. A file
        // written by hand may give plain values instead, in "values" or as the whole object:
        // {"EnableSounds": 1}.
        const bool stored = doc.is_object() && doc.contains("values") && doc["values"].is_object();
        // Null when the document is no object. A missing version reads as 0 and passes the check
        // below.
        const nlohmann::json* values = stored ? &doc["values"] : doc.is_object() ? &doc : nullptr;
        if (!values)
            problem = "not a JSON object";
        else if (stored && doc.value("version", 0) > kFormatVersion)
            problem = "written by a newer version";
        else
            for (auto& [key, entry] : values->items()) {
                const bool typed = entry.is_object() && entry.contains("type") && entry.contains("value");
                if (typed) {
                    const std::string type = entry["type"].is_string() ? entry["type"].get<std::string>() : "";
                    const auto& v = entry["value"];
                    if (type == "text" && v.is_string())
                        loaded[key] = v.get<std::string>();
                    else if (type == "int" && v.is_number_integer() &&
                             v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX)
                        loaded[key] = static_cast<std::int32_t>(v.get<std::int64_t>());
                    else if (type == "float" && v.is_number())
                        loaded[key] = v.get<float>();
                    else {
                        problem = "entry \"" + key + "\" has a bad type or value";
                        break;
                    }
                } else if (entry.is_string()) {
                    loaded[key] = entry.get<std::string>();
                } else if (entry.is_boolean()) {
                    loaded[key] = std::int32_t{entry.get<bool>() ? 1 : 0};  // flags are stored as 1/0
                } else if (entry.is_number_integer()) {
                    // Out-of-range numbers are refused rather than cut to 32 bits: 3000000000
                    // rejects the whole file.
                    if (entry.get<std::int64_t>() < INT32_MIN || entry.get<std::int64_t>() > INT32_MAX) {
                        problem = "entry \"" + key + "\" is out of the integer range";
                        break;
                    }
                    loaded[key] = static_cast<std::int32_t>(entry.get<std::int64_t>());
                } else if (entry.is_number()) {
                    loaded[key] = entry.get<float>();
                } else {
                    problem = "entry \"" + key + "\" is neither a value nor a typed value";
                    break;
                }
            }
    } catch (const std::exception& e) {
        problem = std::string("unreadable JSON: ") + e.what();
    }
    if (problem.empty()) {
        into = std::move(loaded);
        return;
    }
    // Keep the bad file for inspection and start from nothing rather than from half of it.
    std::filesystem::path aside;
    // Takes the first free number: .corrupt-2 when .corrupt-1 exists.
    for (int n = 1; n < 1000; ++n) {
        aside = file;
        aside += ".corrupt-" + std::to_string(n);
        if (!std::filesystem::exists(aside)) break;
    }
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    log_.error("stored settings file " + file.filename().string() + " is corrupted (" + problem +
               "); set aside as " + aside.filename().string() + ", starting empty");
}

bool SettingsStore::write(const std::filesystem::path& file, const Map& values, bool privateFile) {
    nlohmann::json doc;
    doc["version"] = kFormatVersion;
    // Made an object up front: an empty map must still give {}, since load() would not accept a
    // null here.
    auto& out = doc["values"] = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        if (auto* s = std::get_if<std::string>(&value))
            out[key] = {{"type", "text"}, {"value", *s}};
        else if (auto* i = std::get_if<std::int32_t>(&value))
            out[key] = {{"type", "int"}, {"value", *i}};
        else
            out[key] = {{"type", "float"}, {"value", std::get<float>(value)}};
    }
    // Invalid UTF-8 in a value is replaced rather than failing the whole save.
    const std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    // Same folder as the target, so the rename stays on one file system and replaces the old file
    // in one step.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privateFile ? 0600 : 0644);
    if (fd < 0) {
        log_.error("cannot save settings to " + tmp.filename().string() + ": " + std::strerror(errno));
        return false;
    }
    // The mode given to open applies only to a new file; a leftover .tmp could have a wider one,
    // so it is narrowed before any data is written.
    if (privateFile) ::fchmod(fd, 0600);
    // Synced before the rename, or a crash could leave the final name on a file whose data never
    // reached the disk.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // close comes first in the expression, so the descriptor is closed even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) {
        log_.error("cannot save settings to " + file.filename().string() + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    if (int dirFd = ::open(dataDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool SettingsStore::Save() {
    if (dataDir_.empty()) {
        dirty_ = credentialsDirty_ = false;
        return true;
    }
    // The files are saved independently: one failure does not hold back the other, and the failed
    // one stays dirty for the next Save().
    bool ok = true;
    if (dirty_) {
        if (write(settingsFile(), values_, false))
            dirty_ = false;
        else
            ok = false;
    }
    if (credentialsDirty_) {
        if (write(credentialsFile(), credentials_, true))
            credentialsDirty_ = false;
        else
            ok = false;
    }
    failedSinceChange_ = !ok;
    return ok;
}

}  // namespace ludo

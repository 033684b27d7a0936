/*
 * Passes typed reads and writes on to the engine's settings store and keeps no copy of its own, so
 * code that uses the store directly sees the same values. Only booleans are converted on the way.
 */
#include "foundations/pref_manager.h"

#include "platform/engine/settings_store.h"

namespace ludo {

void PrefManager::UpdateStringPref(const std::string& key, const std::string& value) {
    engine().settings().SetString(key, value);
}
std::string PrefManager::GetStringPref(const std::string& key) const {
    return engine().settings().GetString(key);
}
void PrefManager::UpdateIntPref(const std::string& key, int value) { engine().settings().SetInt(key, value); }
int PrefManager::GetIntPref(const std::string& key, int defaultValue) const {
    return engine().settings().GetInt(key, defaultValue);
}
void PrefManager::UpdateFloatPref(const std::string& key, float value) {
    engine().settings().SetFloat(key, value);
}
float PrefManager::GetFloatPref(const std::string& key, float defaultValue) const {
    return engine().settings().GetFloat(key, defaultValue);
}
void PrefManager::UpdateBoolpref(const std::string& key, bool value) {
    engine().settings().SetInt(key, value ? 1 : 0);
}
// An absent key reads as false, and so does any integer other than 1, such as 2. A setting that
// should be on by default therefore has to be written first.
bool PrefManager::GetBoolPref(const std::string& key) const {
    return engine().settings().HasKey(key) && engine().settings().GetInt(key, 0) == 1;
}

}  // namespace ludo

// Typed access to the stored settings, with the app's encodings: booleans as the integers 1/0,
// records as JSON text. Every write takes effect in memory at once and reaches disk when the
// store is next saved (the engine saves changed settings at the end of each frame).
#pragma once

#include <optional>
#include <string>

#include "foundations/singleton_component.h"

namespace ludo {

class PrefManager : public SingletonComponent<PrefManager> {
public:
    static constexpr const char* TypeName = "PrefManager";

    void UpdateStringPref(const std::string& key, const std::string& value);
    std::string GetStringPref(const std::string& key) const;
    void UpdateIntPref(const std::string& key, int value);
    int GetIntPref(const std::string& key, int defaultValue) const;
    void UpdateFloatPref(const std::string& key, float value);
    float GetFloatPref(const std::string& key, float defaultValue) const;
    void UpdateBoolpref(const std::string& key, bool value);
    // True exactly when the key holds the integer 1.
    bool GetBoolPref(const std::string& key) const;

    // Stores the record's JSON text; no record stores the empty text. R needs toJsonText and
    // fromJsonText overloads (the backend records have them).
    template <class R>
    void UpdateCustomPref(const std::string& key, const std::optional<R>& record) {
        UpdateStringPref(key, record ? toJsonText(*record) : std::string());
    }
    // None for an absent or empty entry, and for text that is not such a record.
    template <class R>
    std::optional<R> GetCustomPref(const std::string& key) const {
        const std::string text = GetStringPref(key);
        if (text.empty()) return std::nullopt;
        R record{};
        if (!fromJsonText(text, record)) return std::nullopt;
        return record;
    }
};

}  // namespace ludo

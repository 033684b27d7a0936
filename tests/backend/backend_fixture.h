// One app for backend-client tests: a headless engine on the virtual clock with the app's event
// holder, preference store and an APIManager pointed at a given base address, and a pump that
// steps frames until a condition holds or a wall-clock limit passes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"

namespace ludo::test {

using Form = std::vector<std::pair<std::string, std::string>>;

inline std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In form encoding a plus sign stands for a space; a literal plus arrives as %2B and takes
        // the next branch.
        if (s[i] == '+') {
            // "a+b%21" becomes "a b!".
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            // The two characters after the percent sign must be hex digits: "%41" gives 0x41,
            // which is "A". A percent sign with fewer than two characters after it, as in "50%",
            // fails the length test above and is copied as it stands.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits on "&" and "=" before decoding, so an encoded %26 or %3D stays inside its value. Pairs
// keep their order and duplicates; "a=1&b" gives ("a", "1") and ("b", ""), and an empty body gives
// an empty form.
inline Form decodeForm(const std::string& body) {
    Form form;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string part = body.substr(start, end - start);
        const std::size_t eq = part.find('=');
        // Only the first "=" separates, so "k=x=y" has the value "x=y".
        form.emplace_back(percentDecode(part.substr(0, eq)), eq == std::string::npos ? "" : percentDecode(part.substr(eq + 1)));
        start = end + 1;
    }
    return form;
}

inline std::vector<std::string> names(const Form& form) {
    std::vector<std::string> out;
    for (const auto& [name, value] : form) out.push_back(name);
    return out;
}

// Returns the first match when a name repeats. The marker for an absent field keeps it distinct
// from a field sent with an empty value.
inline std::string field(const Form& form, const std::string& name) {
    for (const auto& [n, v] : form)
        if (n == name) return v;
    return "<missing>";
}

// The constructor leaves a configured APIManager that has run one frame. After that, time moves
// only when a test steps the engine, directly or through the pumps.
class BackendApp {
public:
    explicit BackendApp(const std::string& baseUrl, const std::string& adConfigUrl = {}, std::string dataDir = {})
        : engine_(options(std::move(dataDir))) {
        // The recording services go in before the APIManager component is created, so the app code
        // finds them from the start.
        auto& services = engine_.Instance<Services>();
        services.browser = browser;
        services.share = share;
        services.push = push;
        ObjectRef holder = engine_.CreateObject("APIManager");
        holder->DontDestroyOnLoad();
        api_ = &holder->AddComponent<APIManager>();
        BackendSettings s;
        s.BaseURL = baseUrl;
        s.adConfigURL = adConfigUrl.empty() ? baseUrl + "addmob_admin/api.php" : adConfigUrl;
        s.deviceId = "device-under-test";
        // Settings are applied before the first frame runs below.
        api_->configure(s);
        MyEventManager::Instance(engine_);
        engine_.Step();
    }

    Engine& engine() { return engine_; }
    APIManager& api() { return *api_; }
    // Asks the engine instead of the stored pointer, which api() dereferences unchecked, so a test
    // can call this after the component may have been destroyed.
    bool apiAlive() { return engine_.FindObjectOfType<APIManager>(true) != nullptr; }
    MyEventManager& events() { return MyEventManager::Instance(engine_); }
    PrefManager& prefs() { return PrefManager::Instance(engine_); }

    // Steps frames of 1/60 s (virtual) until done() holds; false after `limit` of wall time.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the clock, so one that already holds steps no frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine_.Step();
            // Leaves real time for work outside the engine. Virtual time runs ahead of it: 5 s of
            // wall time allows at most about 5000 frames, or 83 virtual seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void pumpFor(std::chrono::milliseconds wall) {
        pumpUntil([] { return false; }, wall);
    }

    // A panel that is not assigned counts as not shown.
    bool messageShown() const { return api_->MessagePanel && api_->MessagePanel->activeSelf(); }
    std::string messageText() const { return api_->Message ? api_->Message->text : std::string(); }
    bool errorShown() const { return api_->ErrorMessagePanel && api_->ErrorMessagePanel->activeSelf(); }
    bool loadingShown() const { return api_->loading && api_->loading->activeSelf(); }

    // Shared with the engine's services, so a test reads here what the app asked for. Declared
    // before engine_, these exist when the constructor hands them over and are destroyed after it.
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::shared_ptr<RecordingShare> share = std::make_shared<RecordingShare>();
    std::shared_ptr<RecordingPush> push = std::make_shared<RecordingPush>();

private:
    // Static because it runs while engine_ is still being initialized.
    static EngineOptions options(std::string dataDir) {
        EngineOptions o;
        o.dataDir = std::move(dataDir);
        o.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
        return o;
    }
    Engine engine_;
    APIManager* api_ = nullptr;
};

}  // namespace ludo::test

// A headless app for the account screens: the event holder, the stored settings in memory, and a
// record of what the screens fire on the bus (requests and messages), so a test sees exactly what
// would have gone to the backend client.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"

namespace ludo::test {

// Each instance has an engine of its own, so nothing carries over from one test to the next. The
// constructor installs the recorders and subscribes to the bus before the test builds a screen, so
// nothing a screen sends is missed. The listeners capture `this`, so the object must stay where it
// was constructed.
class AccountApp {
public:
    AccountApp() {
        toasts = std::make_shared<RecordingToasts>();
        gallery = std::make_shared<RecordingGallery>();
        // The recorders are held by the services and by this class, so a test can set their
        // answers and read what the screens asked of them.
        engine.Instance<Services>().toast = toasts;
        engine.Instance<Services>().gallery = gallery;
        auto& ev = events();
        using M = MyEvent<std::string, bool>;
        // The address of the vector a listener fills serves as its key, which gives each
        // subscription here a different one. The bool that comes with the message is not recorded.
        ev.ShowMessage.AddListener(M::Listener::Keyed(&messages, [this](std::string t, bool) { messages.push_back(t); }));
        ev.ShowErrorMessage.AddListener(
            MyEvent<std::string>::Listener::Keyed(&errorMessages, [this](std::string t) { errorMessages.push_back(t); }));
        // The event passes its data by reference; the copy keeps what was sent even if the sender
        // changes its own record afterwards.
        ev.LoginAPI.AddListener(MyEvent<LoginData&>::Listener::Keyed(&logins, [this](LoginData& d) { logins.push_back(d); }));
        ev.RegisterUser.AddListener(
            MyEvent<RegisterUserData&>::Listener::Keyed(&registrations, [this](RegisterUserData& d) { registrations.push_back(d); }));
        ev.ForgotPassword.AddListener(
            MyEvent<std::string>::Listener::Keyed(&resets, [this](std::string e) { resets.push_back(e); }));
        ev.ChangePassword.AddListener(
            MyEvent<ChangePasswordData&>::Listener::Keyed(&changes, [this](ChangePasswordData& d) { changes.push_back(d); }));
        ev.UpdateProfile.AddListener(
            MyEvent<ProfileData&>::Listener::Keyed(&profiles, [this](ProfileData& d) { profiles.push_back(d); }));
        ev.UpdateProfileImage.AddListener(MyEvent<std::vector<std::uint8_t>&, PicturePtr>::Listener::Keyed(
            &pictures, [this](std::vector<std::uint8_t>& bytes, PicturePtr p) {
                // A screen is expected to send the picture alone; a filled byte buffer fails the
                // test at the moment of the dispatch.
                EXPECT_TRUE(bytes.empty());
                pictures.push_back(std::move(p));
            }));
        engine.Step();
    }

    MyEventManager& events() { return MyEventManager::Instance(engine); }
    PrefManager& prefs() { return PrefManager::Instance(engine); }

    Ref<InputField> field(const std::string& name, ObjectRef parent = {}) {
        return &engine.CreateObject(name, parent)->AddComponent<InputField>();
    }
    Ref<Label> label(const std::string& name, ObjectRef parent = {}) {
        return &engine.CreateObject(name, parent)->AddComponent<Label>();
    }
    // Everything the screens sent, so a test can say "nothing was sent".
    std::size_t requests() const {
        // Messages, error messages and toasts do not count as requests, so a refused input can
        // show its reason while this stays 0.
        return logins.size() + registrations.size() + resets.size() + changes.size() + profiles.size() + pictures.size();
    }
    // back() on an empty vector is undefined, so "no message yet" is answered with an empty text.
    std::string lastMessage() const { return messages.empty() ? std::string() : messages.back(); }

    Engine engine;
    std::shared_ptr<RecordingToasts> toasts;
    std::shared_ptr<RecordingGallery> gallery;
    std::vector<std::string> messages, errorMessages, resets;
    std::vector<LoginData> logins;
    std::vector<RegisterUserData> registrations;
    std::vector<ChangePasswordData> changes;
    std::vector<ProfileData> profiles;
    std::vector<PicturePtr> pictures;
};

}  // namespace ludo::test

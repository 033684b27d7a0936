// One ad network as the ad managers see it: start it with the app identifier, create a banner,
// interstitial or rewarded video for a placement identifier, load it, show, hide and dispose it.
// Both managers stand on this interface; the desktop form shows house ads (ads/), tests use
// RecordingAdNetwork and play the network's notifications themselves.
//
// Every notification arrives on the main loop, never inside the call that caused it, and none
// arrives for an ad after Dispose(); a listener may dispose its own ad. An ad never blocks the
// game: a failure is a notification.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ludo {

using AdId = std::uint32_t;  // 0 is never an ad

enum class AdKind { Banner, Interstitial, RewardedVideo };
enum class AdPosition { Top, Bottom };

inline const char* adKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner: return "banner";
        case AdKind::Interstitial: return "interstitial";
        default: return "rewarded video";
    }
}

struct AdCallbacks {
    std::function<void()> onLoaded;
    std::function<void(const std::string& error)> onFailedToLoad;
    std::function<void()> onOpened;   // a full-screen ad is showing, or a banner became visible
    std::function<void()> onClicked;  // the player followed the ad's click address
    std::function<void()> onClosed;   // a full-screen ad was closed by the player
    // A rewarded video was watched to its end; what the network says it is worth.
    std::function<void(const std::string& type, double amount)> onRewarded;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    // Starts the network for the app; an empty identifier is allowed (the house network needs none).
    virtual void Start(const std::string& appId) = 0;
    // A new ad for the placement identifier, not loaded yet. `position` is used by banners only.
    virtual AdId Create(AdKind kind, const std::string& unitId, AdPosition position,
                        AdCallbacks callbacks) = 0;
    // Fetches the ad; onLoaded or onFailedToLoad follows. A banner shows once loaded unless hidden.
    virtual void Load(AdId ad) = 0;
    virtual bool IsLoaded(AdId ad) const = 0;
    // A full-screen ad: shows it when loaded (else nothing). A banner: makes it visible.
    virtual void Show(AdId ad) = 0;
    // A banner: hides it, keeping it for a later Show(). Other kinds: nothing.
    virtual void Hide(AdId ad) = 0;
    // Removes the ad and everything it shows; unknown ids are ignored.
    virtual void Dispose(AdId ad) = 0;
    // Whether the device can reach the network now.
    virtual bool NetworkReachable() const = 0;
};

// Keeps what was asked; a test plays the network's notifications with loaded(), failed(),
// closed() and rewarded().
class RecordingAdNetwork : public AdNetwork {
public:
    struct Ad {
        AdKind kind = AdKind::Banner;
        std::string unitId;
        AdPosition position = AdPosition::Top;
        AdCallbacks callbacks;
        int loads = 0;  // Load() calls
        int shows = 0;  // Show() calls while loaded (a banner: every Show())
        bool loaded = false;
        bool hidden = false;
    };
    std::vector<std::string> started;  // app identifiers passed to Start()
    std::map<AdId, Ad> ads;            // ads not disposed
    std::vector<AdId> disposed;
    bool reachable = true;

    void Start(const std::string& appId) override { started.push_back(appId); }
    AdId Create(AdKind kind, const std::string& unitId, AdPosition position,
                AdCallbacks callbacks) override {
        const AdId id = ++last_;
        ads[id] = Ad{kind, unitId, position, std::move(callbacks)};
        return id;
    }
    void Load(AdId ad) override {
        if (auto* a = find(ad)) ++a->loads;
    }
    bool IsLoaded(AdId ad) const override {
        auto it = ads.find(ad);
        return it != ads.end() && it->second.loaded;
    }
    void Show(AdId ad) override {
        auto* a = find(ad);
        if (!a) return;
        if (a->kind == AdKind::Banner) {
            a->hidden = false;
            ++a->shows;
        } else if (a->loaded) {
            a->loaded = false;
            ++a->shows;
        }
    }
    void Hide(AdId ad) override {
        if (auto* a = find(ad); a && a->kind == AdKind::Banner) a->hidden = true;
    }
    void Dispose(AdId ad) override {
        if (ads.erase(ad)) disposed.push_back(ad);
    }
    bool NetworkReachable() const override { return reachable; }

    // --- the network's notifications, played by the test ---------------------------------
    // Each runs a copy of the callback: the listener may dispose its own ad.
    void loaded(AdId ad) {
        if (auto* a = find(ad)) {
            a->loaded = true;
            if (auto call = a->callbacks.onLoaded) call();
        }
    }
    void failed(AdId ad, const std::string& error) {
        if (auto* a = find(ad))
            if (auto call = a->callbacks.onFailedToLoad) call(error);
    }
    void closed(AdId ad) {
        if (auto* a = find(ad))
            if (auto call = a->callbacks.onClosed) call();
    }
    void rewarded(AdId ad, const std::string& type, double amount) {
        if (auto* a = find(ad))
            if (auto call = a->callbacks.onRewarded) call(type, amount);
    }

    // The live ads of a kind, oldest first.
    std::vector<AdId> of(AdKind kind) const {
        std::vector<AdId> out;
        for (const auto& [id, a] : ads)
            if (a.kind == kind) out.push_back(id);
        return out;
    }
    AdId last() const { return last_; }

private:
    Ad* find(AdId ad) {
        auto it = ads.find(ad);
        return it == ads.end() ? nullptr : &it->second;
    }
    AdId last_ = 0;
};

}  // namespace ludo

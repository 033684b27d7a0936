// `APIManager`, the web backend client's component: it draws the per-frame masking offset that
// SafeInt reads and holds the settings the shared records use (the default avatar address).
#pragma once

#include <string>

#include "foundations/enums.h"
#include "foundations/safe_int.h"
#include "foundations/singleton_component.h"

namespace ludo {

class APIManager : public SingletonComponent<APIManager> {
public:
    static constexpr const char* TypeName = "APIManager";
    using GetCoin = ludo::GetCoin;
    using KYCKey = ludo::KYCKey;

    // The masking offset of this frame, from −1000 up to and including 999.
    int offsetVal() const;
    // Picture address for players without a picture (a scene setting).
    const std::string& defaultAvatarUrl() const;
    void setDefaultAvatarUrl(std::string url);

protected:
    void Awake() override;
    void Update() override;

private:
    BackendClientState& state() const;
};

}  // namespace ludo

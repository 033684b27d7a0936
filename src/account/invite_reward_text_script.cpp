/*
 * Fills the label once, at Start, from the shared reward constant; an object without a Label is
 * left alone.
 */
#include "account/invite_reward_text_script.h"

#include <string>

#include "foundations/static_strings.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void InviteRewardTextScript::Start() {
    if (auto* label = gameObject().GetComponent<Label>())
        label->text = "Earn " + std::to_string(StaticStrings::rewardCoinsForFriendInvite) + " coins";
}

}  // namespace ludo

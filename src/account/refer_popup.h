// The referral page: the player's own code, the page content the backend provides (a description
// and a list of pictures, one ReferPanelItem each) and sharing the code.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

struct DisplayDataResponse;
class HttpClient;
class ReferPanelItem;

class ReferPopup : public Component {
public:
    // Makes one list item inside the given container (the template of an item).
    std::function<Ref<ReferPanelItem>(ObjectRef parent)> ReferEarnPanelItem;
    Ref<Label> referText;
    Ref<Label> ReferResponseText;
    ObjectRef ContentHolder;

    void ShowReferPopup();
    void OnDisplayDataFetched(DisplayDataResponse& response);
    void OnReferClicked();

    // The items of the last answer, in order.
    const std::vector<ObjectRef>& items() const { return items_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<ObjectRef> items_;
    std::shared_ptr<HttpClient> http_;  // shared by the items' downloads
};

}  // namespace ludo

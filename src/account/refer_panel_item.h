// One picture of the referral page: downloads the item's address and shows the picture. A failed
// download leaves whatever DisplayImage showed before (the placeholder).
#pragma once

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

struct DisplayData;
class HttpClient;

class ReferPanelItem : public Component {
public:
    Ref<Image> DisplayImage;
    // The client of the download; one of the item's own is made when unset.
    std::shared_ptr<HttpClient> http;

    void SetData(const DisplayData& item);

private:
    Sequence download(std::string url);
};

}  // namespace ludo

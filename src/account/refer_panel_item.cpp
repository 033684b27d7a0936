/*
 * Downloads one picture in a coroutine and puts it into DisplayImage. The request's callback fills
 * a shared record, and the coroutine waits for its done flag before checking and decoding the
 * answer.
 */
#include "account/refer_panel_item.h"

#include "foundations/api_records.h"
#include "platform/render/picture_io.h"
#include "platform/services/http/http_client.h"

namespace ludo {

void ReferPanelItem::SetData(const DisplayData& item) {
    // A client set beforehand is used as it is, and whoever made it must register it with the
    // engine. ReferPopup does so to share one among its items.
    if (!http) {
        http = std::make_shared<HttpClient>();
        engine().addServiced(http);
    }
    StartCoroutine(download(item.img));
}

Sequence ReferPanelItem::download(std::string url) {
    struct Answer {
        bool done = false;
        HttpResponse response;
    };
    auto answer = std::make_shared<Answer>();
    http->get(
        url,
        [answer](const HttpResponse& r) {
            // The response is stored before the flag is raised, because the waiting coroutine
            // reads it once done is true.
            answer->response = r;
            answer->done = true;
        },
        lifetime());
    // A plain pointer in the condition; the sequence's `answer` keeps the record alive.
    co_await WaitUntil([raw = answer.get()] { return raw->done; });
    const HttpResponse& r = answer->response;
    if (r.networkError || r.status >= 400) {
        engine().log().warning("referral picture not loaded: " + url);
        co_return;
    }
    PicturePtr picture = decodePicture(r.body.data(), r.body.size(), engine().log(), url);
    if (picture && DisplayImage) DisplayImage->picture = std::move(picture);
}

}  // namespace ludo

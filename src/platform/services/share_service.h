// The phone's system facilities the backend client uses: the share sheet, the system browser and
// push notifications. The desktop forms live in desktop/; tests record what was asked.
#pragma once

#include <string>
#include <vector>

namespace ludo {

struct ShareRequest {
    std::string subject;
    std::string text;
    std::string attachment;  // a file path; empty for text only
};

class ShareService {
public:
    virtual ~ShareService() = default;
    // Offers the text (and the attached file) to the player's other apps. Never blocks.
    virtual void Share(const ShareRequest& request) = 0;
};

class BrowserService {
public:
    virtual ~BrowserService() = default;
    // Opens the address in the system browser. Never blocks.
    virtual void OpenURL(const std::string& url) = 0;
};

class PushService {
public:
    virtual ~PushService() = default;
    // Registers the app with the push service under its application identifier.
    virtual void Initialize(const std::string& applicationId) = 0;
    // A notification that arrived while the app is in front, shown as a system notification.
    virtual void Notify(const std::string& title, const std::string& body) = 0;
};

class RecordingShare : public ShareService {
public:
    std::vector<ShareRequest> shared;
    void Share(const ShareRequest& request) override { shared.push_back(request); }
};

class RecordingBrowser : public BrowserService {
public:
    std::vector<std::string> opened;
    void OpenURL(const std::string& url) override { opened.push_back(url); }
};

class RecordingPush : public PushService {
public:
    std::vector<std::string> initialized;
    std::vector<std::pair<std::string, std::string>> notified;
    void Initialize(const std::string& applicationId) override { initialized.push_back(applicationId); }
    void Notify(const std::string& title, const std::string& body) override { notified.emplace_back(title, body); }
};

}  // namespace ludo

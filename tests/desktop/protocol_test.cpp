// The line codec between the game and ludo-desktop: every message survives a round trip, and
// every kind of bad line is refused with a reason instead of a half-read message.
#include <gtest/gtest.h>

#include "platform/services/desktop/desktop_helper_protocol.h"

namespace ludo {
namespace {

// Encodes requests and reports, decodes them again and compares, then feeds the decoders
// hand-written bad lines. The round trips show that nothing is lost and that an encoded message
// holds no raw newline, which matters because a newline ends a message on the pipe. The refusal
// tests check that the decoder returns nothing and that the error text names the cause. Requests
// and reports have separate decoders, and each refuses the other's messages.
TEST(DesktopProtocol, EveryRequestSurvivesARoundTrip) {
    // The values are chosen to strain the encoding: quotes and a newline inside addresses,
    // non-ASCII text, a negative x, the largest 32-bit id and a request with no fields.
    const std::vector<DesktopRequest> requests = {
        OpenViewRequest{1, "http://127.0.0.1:8080/pay.php?a=1&b=\"x\"", {-20, 40, 640, 480}},
        LoadRequest{7, "https://example.org/ünïcode\n"},
        CloseViewRequest{4294967295u},
        PickPictureRequest{3, "Choose a picture", "image/*"},
        QuitRequest{},
    };
    for (const auto& request : requests) {
        const std::string line = encodeDesktopRequest(request);
        // A newline inside a value has to be written as an escape, or the reader would see two
        // broken lines.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        std::string error;
        // The request decoder accepts the line with its ending newline still attached; the reports
        // below are decoded without one.
        const auto back = decodeDesktopRequest(line + "\n", &error);
        ASSERT_TRUE(back) << line << ": " << error;
        EXPECT_EQ(*back, request) << line;
    }
}

TEST(DesktopProtocol, EveryReportSurvivesARoundTrip) {
    // The two picked reports cover a chosen path and a cancelled pick, which must come back as
    // nullopt and not as an empty path.
    const std::vector<DesktopReport> reports = {
        PageStartedReport{1, "http://127.0.0.1/a"},
        PageFinishedReport{1, "http://127.0.0.1/b?x=1#y"},
        LoadErrorReport{2, "http://127.0.0.1:1/", "Could not connect: Connection refused"},
        ScriptMessageReport{3, "{\"status\":\"ok\"}\r\nsecond line"},
        ClosedByPlayerReport{4},
        PickedReport{5, "/home/player/Pictures/me.png"},
        PickedReport{6, std::nullopt},
    };
    for (const auto& report : reports) {
        const std::string line = encodeDesktopReport(report);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        std::string error;
        const auto back = decodeDesktopReport(line, &error);
        ASSERT_TRUE(back) << line << ": " << error;
        EXPECT_EQ(*back, report) << line;
    }
}

TEST(DesktopProtocol, InvalidUtf8IsReplacedNotThrown) {
    // Neither 0xFF nor 0xFE can occur in UTF-8. A page may send such text, so encoding must not
    // throw.
    const std::string line = encodeDesktopReport(ScriptMessageReport{1, "bad \xff\xfe bytes"});
    const auto back = decodeDesktopReport(line);
    ASSERT_TRUE(back);
    // Each bad byte becomes one U+FFFD, written EF BF BD in UTF-8, so two bytes in give two
    // replacement characters; the text around them is kept.
    EXPECT_EQ(std::get<ScriptMessageReport>(*back).message, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST(DesktopProtocol, BadLinesAreRefusedWithTheReason) {
    // The reason is matched as a substring, so the rest of the error wording may change freely.
    struct Case {
        const char* line;
        const char* reason;  // a part of the error text
    };
    // Ordered from broken JSON through a missing or unknown op to bad fields. Ids run from 1 to
    // 4294967295: 0 and 4294967296 lie just outside, and 18446744073709551615 must not wrap around
    // to a small or negative number. Sizes start at 1, while x and y may be negative but must fit
    // their integer type, which 9999999999 does not. Numbers in quotes are refused, not converted.
    const Case requests[] = {
        {"", "not JSON"},
        {"{\"op\":\"open\"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"{\"id\":1}", "\"op\""},
        {"{\"op\":7}", "\"op\""},
        {"{\"op\":\"explode\",\"id\":1}", "unknown request"},
        {"{\"op\":\"page-finished\",\"id\":1,\"url\":\"u\"}", "unknown request"},  // a report
        {"{\"op\":\"close\"}", "\"id\""},
        {"{\"op\":\"close\",\"id\":\"1\"}", "\"id\""},
        {"{\"op\":\"close\",\"id\":1.5}", "\"id\""},
        {"{\"op\":\"close\",\"id\":0}", "\"id\" out of range"},
        {"{\"op\":\"close\",\"id\":-3}", "\"id\" out of range"},
        {"{\"op\":\"close\",\"id\":4294967296}", "\"id\" out of range"},
        {"{\"op\":\"close\",\"id\":18446744073709551615}", "\"id\" out of range"},
        {"{\"op\":\"load\",\"id\":1}", "\"url\""},
        {"{\"op\":\"load\",\"id\":1,\"url\":null}", "\"url\""},
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":0,\"y\":0,\"w\":100}", "\"h\""},
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":0,\"y\":0,\"w\":0,\"h\":10}", "\"w\" out of range"},
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":0,\"y\":0,\"w\":10,\"h\":-1}", "\"h\" out of range"},
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":9999999999,\"y\":0,\"w\":10,\"h\":10}", "\"x\" out of range"},
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":0,\"y\":\"0\",\"w\":10,\"h\":10}", "\"y\""},
        {"{\"op\":\"pick\",\"id\":1,\"title\":\"t\"}", "\"mime\""},
    };
    for (const auto& c : requests) {
        std::string error;
        EXPECT_FALSE(decodeDesktopRequest(c.line, &error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
    // A picked report without a path is an error, not a cancelled pick, so a damaged line cannot
    // pass for the player's choice.
    const Case reports[] = {
        {"{\"op\":\"open\",\"id\":1,\"url\":\"u\",\"x\":0,\"y\":0,\"w\":1,\"h\":1}", "unknown report"},
        {"{\"op\":\"picked\",\"id\":1}", "\"path\""},
        {"{\"op\":\"picked\",\"id\":1,\"path\":42}", "\"path\""},
        {"{\"op\":\"load-error\",\"id\":1,\"url\":\"u\"}", "\"error\""},
        {"{\"op\":\"script-message\",\"id\":1,\"message\":{\"a\":1}}", "\"message\""},
        {"{\"op\":\"closed\",\"id\":0}", "\"id\" out of range"},
        {"garbage from a library", "not JSON"},
    };
    for (const auto& c : reports) {
        std::string error;
        EXPECT_FALSE(decodeDesktopReport(c.line, &error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
    std::string error;
    // Valid JSON apart from its size: the url alone fills the limit and the wrapping goes past it,
    // so length is the only reason to refuse it.
    const std::string huge = "{\"op\":\"load\",\"id\":1,\"url\":\"" + std::string(kDesktopMaxLine, 'a') + "\"}";
    EXPECT_FALSE(decodeDesktopRequest(huge, &error));
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

// Extra fields do not make a line bad, so one side can add a field without the other refusing its
// messages.
TEST(DesktopProtocol, UnknownFieldsAreIgnored) {
    const auto r = decodeDesktopRequest("{\"op\":\"close\",\"id\":2,\"later\":true}");
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<CloseViewRequest>(*r).id, 2u);
}

}  // namespace
}  // namespace ludo

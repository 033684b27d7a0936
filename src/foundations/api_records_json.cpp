// JSON of the records the event bus carries, kept in one file because the JSON library is slow to compile.
#include <nlohmann/json.hpp>

#include "foundations/api_records.h"

namespace ludo {

// Each macro writes to_json and from_json for one record, using the member names as JSON keys, so
// renaming a member also changes the JSON. They stand in the records' own namespace because the
// library finds them by argument-dependent lookup. Enums such as loginType travel as their integer
// value.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LoginData, loginType, Email, Password, mobile, verifyOtp)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RegisterUserData, email, name, mobile, password)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ChangePasswordData, userid, oldPassword, newPassword)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProfileData, name, email, mobile, profileurl)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BidData, amount, userid, gameid, tableid)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(WinApiData, wpoint, winner_id, game_id)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TransactionResponseData, pid, uid, orderid, trnsid, status,
                                                trnstype, amount, datetime, getway)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GameHistoryResponseData, tid, trntype, uid, amount,
                                                closingcoins, updatedcoins, crdr, ipaddress, datetime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(KYCDetailsData, kid, user_id, name, bankname, account, ifsc,
                                                panno, paytm_id, upi_id, status, datetime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(KYCDetailsResponse, success, message, data)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DisplayData, img)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DisplayDataResponse, success, message, title, description, data)

namespace {

template <class T>
std::string dumpRecord(const T& record) {
    // Indent -1 gives compact single-line text. The replace handler swaps invalid UTF-8 for
    // U+FFFD; the default handler would throw on it.
    return nlohmann::json(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Builds a fresh T and moves it over the caller's record only once every field has converted, so a
// failure halfway changes nothing. On success a missing key resets its field: for DisplayData, {}
// clears an img set earlier.
template <class T>
bool parseRecord(std::string_view text, T& record) {
    try {
        auto doc = nlohmann::json::parse(text);
        // Text like [] or 5 is valid JSON and parses without throwing, so it is turned away here.
        if (!doc.is_object()) return false;
        T parsed = doc.get<T>();
        record = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        // Malformed text and wrongly typed values both end here, for example "success":"1" where
        // an int is expected.
        return false;
    }
}

}  // namespace

// Reuses the macro name the header has undefined, this time producing the function bodies.
#define LUDO_JSON_RECORD(T)                                                         \
    std::string toJsonText(const T& record) { return dumpRecord(record); }          \
    bool fromJsonText(std::string_view text, T& record) { return parseRecord(text, record); }

LUDO_JSON_RECORD(LoginData)
LUDO_JSON_RECORD(RegisterUserData)
LUDO_JSON_RECORD(ChangePasswordData)
LUDO_JSON_RECORD(ProfileData)
LUDO_JSON_RECORD(BidData)
LUDO_JSON_RECORD(WinApiData)
LUDO_JSON_RECORD(TransactionResponseData)
LUDO_JSON_RECORD(GameHistoryResponseData)
LUDO_JSON_RECORD(KYCDetailsData)
LUDO_JSON_RECORD(KYCDetailsResponse)
LUDO_JSON_RECORD(DisplayData)
LUDO_JSON_RECORD(DisplayDataResponse)

}  // namespace ludo

// Records the event bus carries between the screens, the match table and the web backend client.
// Plain public fields, written to and read from JSON by field name (toJsonText / fromJsonText).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundations/enums.h"

namespace ludo {

// Request records built by the screens and the match table.
struct LoginData {
    LoginType loginType = LoginType::Mobile;
    std::string Email;
    std::string Password;
    std::string mobile;
    bool verifyOtp = false;
    LoginData() = default;
    explicit LoginData(LoginType type) : loginType(type) {}
};

struct RegisterUserData {
    std::string email, name, mobile, password;
};

struct ChangePasswordData {
    std::string userid, oldPassword, newPassword;
};

struct ProfileData {
    std::string name, email, mobile, profileurl;
};

struct BidData {
    std::string amount, userid, gameid, tableid;
};

struct WinApiData {
    std::string wpoint, winner_id, game_id;
};

// Answer records the backend client hands on.
struct TransactionResponseData {
    std::string pid, uid, orderid, trnsid, status, trnstype, amount, datetime, getway;
};

struct GameHistoryResponseData {
    std::string tid, trntype, uid, amount, closingcoins, updatedcoins, crdr, ipaddress, datetime;
};

struct KYCDetailsData {
    std::string kid, user_id, name, bankname, account, ifsc, panno, paytm_id, upi_id, status, datetime;
};

struct KYCDetailsResponse {
    int success = 0;
    std::string message;
    std::vector<KYCDetailsData> data;
};

struct DisplayData {
    std::string img;
};

struct DisplayDataResponse {
    int success = 0;
    std::string message, title, description;
    std::vector<DisplayData> data;
};

// JSON text of a record: one object, field names as keys. fromJsonText leaves missing fields at
// their defaults and answers false (changing nothing) for text that is not such an object.
#define LUDO_JSON_RECORD(T)                   \
    std::string toJsonText(const T& record); \
    bool fromJsonText(std::string_view text, T& record);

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
#undef LUDO_JSON_RECORD

}  // namespace ludo

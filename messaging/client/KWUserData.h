// KWUserData: the user's profile document kept on the messaging server (personal,
// account, contact and client parts, app version, extra), with its JSON text both
// ways. Only set fields are written; non-string values read as absent. Plain values;
// one thread at a time.
#pragma once

#include <optional>
#include <string>

struct KWPersonalInfo {
    std::optional<std::string> realName, sex, birthday, age, job, portraitUri, comment;
};
struct KWAccountInfo {
    std::optional<std::string> userName, nickName, appUserId;
};
struct KWContactInfo {
    std::optional<std::string> tel, email, address, qq, weiBo, weiXin;
};
struct KWClientInfo {
    std::optional<std::string> network, carrier, systemVersion, os, device, mobilePhoneManufacturers;
};

class KWUserData {
public:
    std::string encode() const;
    static KWUserData decodeWithJsonString(const std::optional<std::string>& text);

    std::optional<KWPersonalInfo> personalInfo;
    std::optional<KWAccountInfo> accountInfo;
    std::optional<KWContactInfo> contactInfo;
    std::optional<KWClientInfo> clientInfo;
    std::optional<std::string> appVersion;
    std::optional<std::string> extra;
};

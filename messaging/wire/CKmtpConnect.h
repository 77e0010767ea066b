// CKmtpConnect: the CONNECT frame, complete once constructed. Built by the protocol
// client on the channel thread and sent once.
#pragma once

#include <string>
#include <string_view>

#include "messaging/wire/CKmtpPackage.h"

namespace Kestwin {

class CKmtpConnect : public CKmtpPackage {
public:
    // The will message is built from deviceInfo (the channel's device information
    // text, empty until set). The client always passes will QoS 2 and will retain 1.
    CKmtpConnect(std::string_view willTopic, std::string_view clientId, std::string_view userName,
                 std::string_view password, uint8_t willQos, bool willRetain, std::string_view deviceInfo = {});
};

// "iOS-" + device information text + "-" + package version.
std::string KmtpMakeWillMessage(std::string_view deviceInfo);

}  // namespace Kestwin

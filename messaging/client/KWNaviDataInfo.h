// KWNaviDataInfo: the navigation reply as the client library reads it: the server
// addresses and the location-sharing switch, conversation types, participant limit,
// refresh period and distance filter. Outside input: "conversationTypes" is kept
// only as an array of integers. Read receipts are never switched on by a reply. A
// plain value, shared read-only once decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KWNaviDataInfo {
public:
    // Never fails: text that does not decode gives the defaults.
    static KWNaviDataInfo decodeWithXmlString(const std::string& xml);

    std::optional<std::string> server;
    std::optional<std::string> uploadServer;
    std::optional<std::string> voipServer;
    bool isOpenLocation = false;
    std::optional<std::vector<int64_t>> locationSupportConversationTypes;
    int64_t locationMaxParticipant = 0;
    int64_t locationRefreshInterval = 0;
    int64_t locationDistanceFilter = 0;
    bool isOpenMessageReceipt = false;
    std::optional<std::vector<std::string>> messageReceiptSupportConversationTypes;
};

/*
 * Turns the XML reply into a plain value in stages: first the three addresses, then the JSON text
 * held inside the location element. A stage that fails returns what is filled so far, so the
 * addresses survive a location part that cannot be read.
 */
#include "messaging/client/KWNaviDataInfo.h"

#include <pugixml.hpp>

#include "messaging/client/KWJSONConverter.h"
#include "platform/base/Json.h"

namespace {

std::string trimmed(std::string s) {
    // Only the ends are cut: " a b " gives b = 1 and e = 3, so three characters, "a b", remain.
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The element's name without a namespace prefix.
std::string localName(const pugi::xml_node& n) {
    std::string name = n.name();
    auto colon = name.find(':');
    // "x:navi" and "navi" both give "navi", so a reply matches whichever prefix it uses.
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
    for (auto c : parent.children())
        if (c.type() == pugi::node_element && localName(c) == name) return c;
    // An empty node tests false, which the callers use as "not there".
    return {};
}

}  // namespace

KWNaviDataInfo KWNaviDataInfo::decodeWithXmlString(const std::string& xml) {
    KWNaviDataInfo info;
    pugi::xml_document doc;
    // pugixml never fetches external entities; DOCTYPE is skipped.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default)) return info;
    pugi::xml_node navi = child(doc, "navi");
    if (!navi) return info;
    // An element that is present but empty sets "", while a missing one leaves the address absent.
    if (auto n = child(navi, "uploadServer")) info.uploadServer = trimmed(n.child_value());
    if (auto n = child(navi, "voipServer")) info.voipServer = trimmed(n.child_value());
    if (auto n = child(navi, "server")) info.server = trimmed(n.child_value());
    pugi::xml_node location = child(navi, "location");
    if (!location) return info;
    auto json = KWJSONConverter::jsonObject(trimmed(location.child_value()));
    if (!json || !json->is_object()) return info;
    const base::Json* configure = base::member(*json, "configure");
    if (!configure) return info;
    info.isOpenLocation = base::intValue(*configure) >= 1;
    // With configure at 0 the remaining settings keep their defaults; 1 or more goes on to read
    // them.
    if (!info.isOpenLocation) return info;
    if (const base::Json* types = base::member(*json, "conversationTypes")) {
        if (types->is_array()) {
            std::vector<int64_t> list;
            bool allIntegers = true;
            for (const auto& t : *types) {
                if (!t.is_number_integer())
                    allIntegers = false;
                else
                    list.push_back(t.get<int64_t>());
            }
            // One non-integer drops the whole list: [1,3] is kept, [1,"3"] leaves it absent, and
            // [] gives a present, empty list.
            if (allIntegers) info.locationSupportConversationTypes = std::move(list);
        }
    }
    if (const base::Json* v = base::member(*json, "distanceFilter")) info.locationDistanceFilter = base::intValue(*v);
    if (const base::Json* v = base::member(*json, "maxParticipant")) info.locationMaxParticipant = base::intValue(*v);
    if (const base::Json* v = base::member(*json, "refreshInterval")) info.locationRefreshInterval = base::intValue(*v);
    return info;
}

/*
 * Parses the text with pugixml, then walks the element tree recursively, building one JSON object
 * per element. Attributes go in first, then children in document order, and the element's own text
 * last, so that order settles what happens when names collide. Text that does not parse gives
 * nullopt rather than a partial result.
 */
#include "platform/base/XmlDictionary.h"

#include "platform/base/Json.h"

#include <pugixml.hpp>

namespace base {

namespace {

// Cuts after the last colon: "k:server" gives "server", and a name without a colon is kept whole.
std::string localName(const char* name) {
    std::string_view n(name);
    const size_t colon = n.rfind(':');
    return std::string(colon == std::string_view::npos ? n : n.substr(colon + 1));
}

std::string trimmed(std::string_view s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

Json elementToDictionary(const pugi::xml_node& element) {
    Json dict = Json::object();
    for (const pugi::xml_attribute& a : element.attributes()) {
        const std::string name = localName(a.name());
        // Namespace declarations are markup, not data.
        if (std::string_view(a.name()) == "xmlns" || std::string_view(a.name()).starts_with("xmlns:")) continue;
        dict[name] = a.value();
    }
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) {
            const std::string name = localName(child.name());
            Json value = elementToDictionary(child);
            auto it = dict.find(name);
            if (it == dict.end()) {
                dict[name] = std::move(value);
            } else if (it->is_array()) {
                it->push_back(std::move(value));
            } else {
                // The second value under a name turns the entry into an array, and later ones are
                // appended. An attribute counts as the first value: <a x="1"><x/></a> gives x as
                // ["1", {}].
                Json both = Json::array({std::move(*it), std::move(value)});
                *it = std::move(both);
            }
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Pieces around child elements are joined with nothing between them: "a<b/>c" reads as
            // "ac".
            text += child.value();
        }
    }
    text = trimmed(text);
    // Written last, so non-empty text replaces an attribute or child element that is itself named
    // "text".
    if (!text.empty()) dict[kXmlTextKey] = text;
    return dict;
}

}  // namespace

std::optional<Json> xmlToDictionary(std::string_view xml) {
    pugi::xml_document doc;
    // parse_default leaves DOCTYPE contents unread, so no entity is ever fetched.
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_cdata);
    if (!r) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root) return std::nullopt;
    Json out = Json::object();
    out[localName(root.name())] = elementToDictionary(root);
    return out;
}

}  // namespace base

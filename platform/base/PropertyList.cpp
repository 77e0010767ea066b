/*
 * Reads an array of strings from an XML property list: the file's text goes to the parser, which
 * looks for the array beneath an optional plist element.
 */
#include "platform/base/PropertyList.h"

#include <pugixml.hpp>

#include "platform/base/Files.h"

namespace base {

std::optional<std::vector<std::string>> parsePlistStringArray(std::string_view xml) {
    pugi::xml_document doc;
    // The extra flag keeps text that is all blanks when it is an element's only content, so a
    // string of one space isn't read as empty.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) == "plist") root = root.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    // An empty plist element leaves `root` null and ends here too.
    if (!root || std::string_view(root.name()) != "array") return std::nullopt;
    std::vector<std::string> out;
    for (const pugi::xml_node& item : root.children("string")) out.emplace_back(item.child_value());
    return out;
}

std::optional<std::vector<std::string>> readPlistStringArray(const std::filesystem::path& path) {
    Result<std::string> text = readFile(path);
    if (!text) return std::nullopt;
    return parsePlistStringArray(*text);
}

}  // namespace base

// KWJSBridgeValue: one value of a page's bridge request as the application reads it
// (a text, a number, a boolean, a picture, or a list of such values), and the
// request itself as a dictionary of them by name. Plain values; one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gfx {
class Image;
}

struct KWJSBridgeValue {
    enum class Kind { String, Number, Boolean, Image, Array };
    Kind kind = Kind::String;
    std::string string;
    double number = 0;
    bool boolean = false;
    std::shared_ptr<gfx::Image> image;
    std::vector<KWJSBridgeValue> array;

    // The text of a String value; nothing for the other kinds.
    std::optional<std::string> text() const {
        return kind == Kind::String ? std::optional<std::string>(string) : std::nullopt;
    }
};

using KWJSBridgeDictionary = std::map<std::string, KWJSBridgeValue>;

// The number of a page's bridge request, and the page that sent it: a result goes
// back only to that page.
struct KWJSCallbackId {
    std::string text;
    uint64_t pageGeneration = 0;
};

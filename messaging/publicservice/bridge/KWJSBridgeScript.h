// KWJSBridgeScript: the page side of the script bridge (resources/web/KWJSBridge.js),
// the one text the web page screen hands its pages and the stand-in's pages carry.
// Read from the resources folder once; any thread.
#pragma once

#include <string>

class KWJSBridgeScript {
public:
    static constexpr const char* kFileName = "KWJSBridge.js";
    // "" when the resources lack it.
    static const std::string& text();
};

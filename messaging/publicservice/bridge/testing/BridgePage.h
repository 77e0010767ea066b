// Test support for the script bridge: a page that carries the bridge script and a
// helper, ask(task, extra), whose answers collect in `answers` (joined into the
// title, so tests read them with one evaluation).
#pragma once

#include <string>

#include "messaging/publicservice/bridge/KWJSBridgeScript.h"

inline std::string bridgePage(const std::string& title = "page") {
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p><script>" +
           KWJSBridgeScript::text() +
           "</script><script>\n"
           "var answers = [];\n"
           "function ask(task, extra) {\n"
           "  var o = new KWJSBridgeObj();\n"
           "  o.addObject('task', task);\n"
           "  if (extra !== undefined) o.addObject('extra', extra);\n"
           "  o.sendBridgeObject(function (r) { answers.push(r); });\n"
           "}\n"
           "</script></body></html>";
}

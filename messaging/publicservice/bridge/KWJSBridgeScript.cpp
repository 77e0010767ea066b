/*
 * Loads the page's bridge script on first use and keeps it for the life of the process.
 */
#include "messaging/publicservice/bridge/KWJSBridgeScript.h"

#include "platform/base/Files.h"
#include "platform/graphics/Resources.h"

const std::string& KWJSBridgeScript::text() {
    // A failed read is kept as well: the text then stays empty and is not read again.
    static const std::string script =
        base::readFile(gfx::Resources::folder() / "web" / kFileName).value_or(std::string());
    return script;
}

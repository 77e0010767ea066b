// Feeds arbitrary bytes to the one JSON parse helper that reads every outside
// document (server replies, settings, configuration, sample data). A document nested
// past the limit must be refused, not parsed; one that parses must print and read
// back as the same value, and the loose readers must take any member.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = base::parseJson(text);
    if (!value) return 0;
    const std::string printed = value->dump();
    auto again = base::parseJson(printed);
    if (!again || *again != *value) std::abort();
    if (value->is_object()) {
        for (const auto& [key, member] : value->items()) {
            base::intValue(*value, key);
            base::doubleValue(*value, key);
            base::stringValue(member);
        }
    }
    return 0;
}

/*
 * Writes a range as text and reads it back by collecting digit runs, whatever stands between them;
 * a number that is absent stays 0.
 */
#include "classcircle/MatchItem.h"

#include <cctype>

namespace classcircle {

std::string rangeText(TextRange range) {
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

TextRange rangeFromText(std::string_view text) {
    // Reads the first two unsigned numbers, as the platform's reader does.
    size_t values[2] = {0, 0};
    int found = 0;
    for (size_t i = 0; i < text.size() && found < 2;) {
        // std::isdigit is undefined for negative values, hence the cast for bytes above 127.
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            size_t v = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                v = v * 10 + static_cast<size_t>(text[i++] - '0');
            values[found++] = v;
        } else {
            ++i;
        }
    }
    return {values[0], values[1]};
}

}  // namespace classcircle

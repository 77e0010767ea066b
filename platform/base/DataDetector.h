// DataDetector: finds web links and phone numbers in a text, the way chat and feed
// texts make them tappable. Ranges are in UTF-16 units, as labels count them, and
// matches come in text order. The rules (reviewed against the cases in its test):
//   - links: an address with a scheme (http, https, ftp; case ignored), an address
//     starting "www.", or a bare domain whose last label is a known top-level domain
//     ("baidu.com/a"), with an optional port, path, query and fragment. A link ends
//     at white space, at any character outside URL syntax (so Chinese text around an
//     address is not part of it) and sheds trailing punctuation (. , ; : ! ? ' " and
//     an unbalanced closing bracket). A link without a scheme gets "http://".
//     E-mail addresses are not links, nor the domains inside them.
//   - phone numbers: mainland mobile numbers (11 digits starting 13-19), written
//     whole or in 3-4-4 groups separated by blanks or dashes, optionally after
//     "+86" or "86" with a blank or dash; landline numbers with an area code
//     ("010-12345678", "0755 1234567", "(021)12345678"); service numbers
//     400/800 in 3-3-4 groups or whole. A number must not touch another digit or a
//     Latin letter, so longer digit runs (order numbers, ids) are not numbers; a
//     number inside a link belongs to the link. Dates and times are never numbers.
// Free functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace base {

enum class TextCheckingType : uint64_t { Link = 32, PhoneNumber = 2048 };
inline constexpr uint64_t kTextCheckingLinkAndPhone = 32 | 2048;

struct TextCheckingResult {
    TextCheckingType type;
    TextRange range;          // UTF-16 units
    std::string url;          // links: the address, with "http://" when written without a scheme
    std::string phoneNumber;  // phone numbers: as written
};

class DataDetector {
public:
    // `types` is a mask of TextCheckingType values.
    static std::vector<TextCheckingResult> matches(std::u16string_view text,
                                                   uint64_t types = kTextCheckingLinkAndPhone);
    static std::vector<TextCheckingResult> matches(std::string_view utf8, uint64_t types = kTextCheckingLinkAndPhone);
};

}  // namespace base

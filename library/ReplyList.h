// ReplyList: the records of one array of a library reply: each element of the
// array member `key` becomes one record of T (a RecordOf class), read with the
// loose typing of replies, in the reply's order. A missing or non-array member
// gives no records. Pure function; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/Json.h"

namespace library {

template <class T>
std::vector<T> recordsFromReply(const base::Json& reply, std::string_view key) {
    std::vector<T> list;
    for (const auto& element : base::arrayMember(reply, key)) {
        T record;
        record.setValuesFromJson(element);
        list.push_back(std::move(record));
    }
    return list;
}

}  // namespace library

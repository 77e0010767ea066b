/*
 * Turns a reply's "topicList" into SearchMode records: table(), built once on first use, pairs
 * each key with its field, and listFromReply() leaves the reading to recordsFromReply().
 */
#include "library/SearchMode.h"

#include "library/ReplyList.h"

namespace library {

const frame::RecordTable<SearchMode>& SearchMode::table() {
    static const frame::RecordTable<SearchMode> t = frame::RecordTable<SearchMode>()
                                                        .string("topicName", &SearchMode::topicName)
                                                        .string("count", &SearchMode::count);
    return t;
}

std::vector<SearchMode> SearchMode::listFromReply(const base::Json& reply) {
    return recordsFromReply<SearchMode>(reply, "topicList");
}

}  // namespace library

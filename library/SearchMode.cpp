#include "library/SearchMode.h"

#include "library/ReplyList.h"

namespace library {

const app::RecordTable<SearchMode>& SearchMode::table() {
    static const app::RecordTable<SearchMode> t =
        app::RecordTable<SearchMode>().string("topicName", &SearchMode::topicName).string("count", &SearchMode::count);
    return t;
}

std::vector<SearchMode> SearchMode::listFromReply(const base::Json& reply) {
    return recordsFromReply<SearchMode>(reply, "topicList");
}

}  // namespace library

// SearchMode: one hot search topic of the "topicList" reply. A plain value owned
// by the list that holds it; one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/Record.h"

namespace library {

struct SearchMode : frame::RecordOf<SearchMode> {
    std::optional<std::string> topicName;
    std::optional<std::string> count;

    static const frame::RecordTable<SearchMode>& table();
    static std::vector<SearchMode> listFromReply(const base::Json& reply);
};

}  // namespace library

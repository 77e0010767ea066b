// CCMessageMode: one post of the class feed as the server's page reply gives it,
// one field per reply key, taken as parsed (numbers as their decimal text). A
// plain value; main thread (the feed's reply handler fills it).
#pragma once

#include <optional>
#include <string>

#include "platform/base/Json.h"

namespace classcircle {

struct CCMessageMode {
    std::optional<std::string> CCmessageId;
    std::optional<std::string> CCcontent;
    std::optional<base::Json> CCfavourList;
    std::optional<std::string> CCcreatorPortraitUrl;
    std::optional<std::string> CCcreatorName;
    std::optional<base::Json> CCimageList;
    std::optional<std::string> CChasBeenFavoured;
    std::optional<base::Json> CCcommentList;
    std::optional<std::string> CCcreatorId;
    std::optional<std::string> CCcreateTime;
    std::optional<std::string> CCmessageType;

    // A missing key leaves its field absent; a list key of another kind is absent too.
    static CCMessageMode fromReply(const base::Json& post);
};

}  // namespace classcircle

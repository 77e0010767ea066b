// TCateLibMode: one library resource as a "libraryList" element of the category,
// favourites, downloads and search replies gives it. isDown and isDowning are the
// row's local state, never read from a reply. A plain value owned by the list that
// holds it; one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/Record.h"

namespace library {

struct TCateLibMode : frame::RecordOf<TCateLibMode> {
    std::optional<std::string> libId;
    std::optional<std::string> libName;
    std::optional<std::string> cate3Name;
    std::optional<std::string> openTimes;
    std::optional<std::string> fileSuffix;
    std::optional<std::string> fileMd5;
    std::optional<std::string> fileSize;
    std::optional<std::string> isFavoured;
    std::optional<std::string> fileUrl;
    bool isDown = false;
    bool isDowning = false;

    static const frame::RecordTable<TCateLibMode>& table();
    // Every element of the reply's "libraryList", in order (none when it is missing).
    static std::vector<TCateLibMode> listFromReply(const base::Json& reply);
};

}  // namespace library

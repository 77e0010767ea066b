// AlbumMode: one album (a third-level category) of the search reply's "cate3List".
// A plain value owned by the list that holds it; one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/Record.h"

namespace library {

struct AlbumMode : frame::RecordOf<AlbumMode> {
    std::optional<std::string> cate3Id;
    std::optional<std::string> cate3Name;
    // Servers send a number or a text; either is kept as text.
    std::optional<std::string> libraryCount;

    static const frame::RecordTable<AlbumMode>& table();
    static std::vector<AlbumMode> listFromReply(const base::Json& reply);
};

}  // namespace library

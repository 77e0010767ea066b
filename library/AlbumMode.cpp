/*
 * Ties three reply keys to text fields and reads the albums of a search reply through the shared
 * record reader.
 */
#include "library/AlbumMode.h"

#include "library/ReplyList.h"

namespace library {

const frame::RecordTable<AlbumMode>& AlbumMode::table() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const frame::RecordTable<AlbumMode> t = frame::RecordTable<AlbumMode>()
                                                       .string("cate3Id", &AlbumMode::cate3Id)
                                                       .string("cate3Name", &AlbumMode::cate3Name)
                                                       .string("libraryCount", &AlbumMode::libraryCount);
    return t;
}

std::vector<AlbumMode> AlbumMode::listFromReply(const base::Json& reply) {
    return recordsFromReply<AlbumMode>(reply, "cate3List");
}

}  // namespace library

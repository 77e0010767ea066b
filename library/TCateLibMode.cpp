#include "library/TCateLibMode.h"

#include "library/ReplyList.h"

namespace library {

// isDown and isDowning stay out of the table: they are not reply keys, so a reply
// that happens to carry them must not set them.
const frame::RecordTable<TCateLibMode>& TCateLibMode::table() {
    static const frame::RecordTable<TCateLibMode> t = frame::RecordTable<TCateLibMode>()
                                                          .string("libId", &TCateLibMode::libId)
                                                          .string("libName", &TCateLibMode::libName)
                                                          .string("cate3Name", &TCateLibMode::cate3Name)
                                                          .string("openTimes", &TCateLibMode::openTimes)
                                                          .string("fileSuffix", &TCateLibMode::fileSuffix)
                                                          .string("fileMd5", &TCateLibMode::fileMd5)
                                                          .string("fileSize", &TCateLibMode::fileSize)
                                                          .string("isFavoured", &TCateLibMode::isFavoured)
                                                          .string("fileUrl", &TCateLibMode::fileUrl);
    return t;
}

std::vector<TCateLibMode> TCateLibMode::listFromReply(const base::Json& reply) {
    return recordsFromReply<TCateLibMode>(reply, "libraryList");
}

}  // namespace library

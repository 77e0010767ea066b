/*
 * Names the columns of the parent's record and guards the live copy with one mutex. Readers lock
 * it, copy out a field or the whole record and let go, so nothing they keep refers into the shared
 * one. Changes run under the same lock.
 */
#include "frame/Helper.h"

namespace frame {

const RecordTable<HelperRecord>& HelperRecord::table() {
    static const RecordTable<HelperRecord> t = RecordTable<HelperRecord>()
                                                   .string("tokenId", &HelperRecord::tokenId)
                                                   .string("userId", &HelperRecord::userId)
                                                   .string("userName", &HelperRecord::userName)
                                                   .string("account", &HelperRecord::account)
                                                   .string("portraitUrl", &HelperRecord::portraitUrl)
                                                   .string("thumbPortraitUrl", &HelperRecord::thumbPortraitUrl)
                                                   .string("version", &HelperRecord::version);
    return t;
}

#define CUBBY_HELPER_FIELD(getter)                      \
    std::optional<std::string> Helper::getter() const { \
        std::lock_guard lock(mutex_);                   \
        return fields_.getter;                          \
    }

CUBBY_HELPER_FIELD(tokenId)
CUBBY_HELPER_FIELD(userId)
CUBBY_HELPER_FIELD(userName)
CUBBY_HELPER_FIELD(account)
CUBBY_HELPER_FIELD(portraitUrl)
CUBBY_HELPER_FIELD(thumbPortraitUrl)
CUBBY_HELPER_FIELD(version)

#undef CUBBY_HELPER_FIELD

HelperRecord Helper::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

std::string Helper::token() const {
    std::lock_guard lock(mutex_);
    // An unset token and an empty one both come back as ""; tokenId() tells them apart.
    return fields_.tokenId.value_or("");
}

void Helper::update(const std::function<void(HelperRecord&)>& change) {
    std::lock_guard lock(mutex_);
    // The change runs with the lock held and the mutex is not recursive, so it must work on the
    // record it is handed and never call back into this Helper.
    if (change) change(fields_);
}

void Helper::clear() {
    update([](HelperRecord& fields) { fields = HelperRecord{}; });
}

}  // namespace frame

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

Helper& Helper::shareHelper() {
    static Helper* helper = new Helper();  // a function-local static: once, from any thread
    return *helper;
}

#define CUBBY_HELPER_FIELD(getter, setter)                  \
    std::optional<std::string> Helper::getter() const {     \
        std::lock_guard lock(mutex_);                       \
        return fields_.getter;                              \
    }                                                       \
    void Helper::setter(std::optional<std::string> value) { \
        std::lock_guard lock(mutex_);                       \
        fields_.getter = std::move(value);                  \
    }

CUBBY_HELPER_FIELD(tokenId, setTokenId)
CUBBY_HELPER_FIELD(userId, setUserId)
CUBBY_HELPER_FIELD(userName, setUserName)
CUBBY_HELPER_FIELD(account, setAccount)
CUBBY_HELPER_FIELD(portraitUrl, setPortraitUrl)
CUBBY_HELPER_FIELD(thumbPortraitUrl, setThumbPortraitUrl)
CUBBY_HELPER_FIELD(version, setVersion)

#undef CUBBY_HELPER_FIELD

HelperRecord Helper::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

void Helper::fill(const HelperRecord& session) {
    std::lock_guard lock(mutex_);
    auto version = fields_.version;
    fields_ = session;
    fields_.version = version;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void Helper::signOut() { fill(HelperRecord{}); }

std::string Helper::token() const {
    std::lock_guard lock(mutex_);
    return fields_.tokenId.value_or("");
}

}  // namespace frame

// The public-service contents the client library registers at start-up: the article
// ("KW:PSImgTxtMsg", decode only), the multi-article ("KW:PSMultiImgTxtMsg") and the
// menu command ("KW:PSCmd", never stored). Their screens belong to the public-service
// subsystem; here they keep their body for it. Plain values; one thread at a time.
#pragma once

#include "messaging/client/KWMessageContent.h"

class KWPublicServiceRichContentMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSImgTxtMsg", 3)
};

class KWPublicServiceMultiRichContentMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSMultiImgTxtMsg", 3)
};

class KWPublicServiceCommandMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSCmd", 0)
};

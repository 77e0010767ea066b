// UserFolder: a signed-in parent's own folder (StringHelper::getUserPath, named by
// her user id), made ready after each sign-in: owner-only (0700), with a note of whose
// it is (kOwnerNote, her user id, 0600).
//
// A folder at her path without that note was not made for her: an earlier version
// named the folders by the child's display name, which a parent may set to anything,
// this id included. Whose it was cannot be told, so it is never read as hers: it is
// moved aside untouched (to "<id>.unclaimed", else ".unclaimed.2" and on) and she
// starts with a folder of her own. Folders an earlier version left under display
// names are otherwise never reached.
//
// Static; main thread, with the record of her session.
#pragma once

#include "frame/Helper.h"
#include "platform/base/Result.h"

namespace frame {

class UserFolder {
public:
    static constexpr const char* kOwnerNote = ".owner";

    // Makes the folder of the parent whose record is given hers (see above); a user
    // id is required.
    static base::Status prepare(const Helper& parent);
};

}  // namespace frame

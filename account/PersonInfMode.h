// PersonInfMode: the reply of "getCellPhoneAndRelatedInfo": the bound mobile phone
// ("" when none), the contact numbers and the child's birthday, each from the
// reply key of the same name (absent when the reply lacks it). A value type.
#pragma once

#include <optional>
#include <string>

#include "platform/base/Json.h"

namespace account {

struct PersonInfMode {
    std::optional<std::string> cellPhone, mainPhone, birthDay, fatherPhone, motherPhone, fFatherPhone, fMotherPhone,
        mFatherPhone, mMotherPhone, other;

    static PersonInfMode fromReply(const base::Json& reply) {
        PersonInfMode m;
        m.cellPhone = base::stringValue(reply, "cellPhone");
        m.mainPhone = base::stringValue(reply, "mainPhone");
        m.birthDay = base::stringValue(reply, "birthDay");
        m.fatherPhone = base::stringValue(reply, "fatherPhone");
        m.motherPhone = base::stringValue(reply, "motherPhone");
        m.fFatherPhone = base::stringValue(reply, "fFatherPhone");
        m.fMotherPhone = base::stringValue(reply, "fMotherPhone");
        m.mFatherPhone = base::stringValue(reply, "mFatherPhone");
        m.mMotherPhone = base::stringValue(reply, "mMotherPhone");
        m.other = base::stringValue(reply, "other");
        return m;
    }
};

}  // namespace account

// SchoolMode: the school record of the student information reply. A plain value;
// used by one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "frame/Record.h"

namespace frame {

struct SchoolMode : RecordOf<SchoolMode> {
    std::optional<std::string> schoolId;
    std::optional<std::string> schoolName;
    std::optional<std::string> schoolMotto;
    std::optional<std::string> category;
    std::optional<std::string> provinceId;
    std::optional<std::string> cityId;
    std::optional<std::string> regionId;

    static const RecordTable<SchoolMode>& table();
    // From the top level of the reply; other keys are ignored.
    static SchoolMode fromJson(const base::Json& reply);
};

}  // namespace frame

// CamMode: a class camera from the camera-list reply. A plain value; one thread at
// a time.
#pragma once

#include <optional>
#include <string>

#include "frame/Record.h"

namespace frame {

struct CamMode : RecordOf<CamMode> {
    std::optional<std::string> cameraId;
    std::optional<std::string> cameraUrl;
    std::optional<std::string> clsId;
    std::optional<std::string> clsname;
    std::optional<std::string> schoolId;
    std::optional<std::string> schoolname;
    std::optional<std::string> cameraName;

    static const RecordTable<CamMode>& table();
    // The seven values in the order cameraId, cameraUrl, clsId, clsname, schoolId,
    // schoolname, cameraName.
    static CamMode InitW(std::optional<std::string> cameraId, std::optional<std::string> cameraUrl,
                         std::optional<std::string> clsId, std::optional<std::string> clsname,
                         std::optional<std::string> schoolId, std::optional<std::string> schoolname,
                         std::optional<std::string> cameraName);
};

}  // namespace frame

/*
 * Lists a camera's text fields under their key names in one shared table, and builds a camera from
 * values the caller has gathered. ClassSelect does the latter, looking up the class and school
 * names by id.
 */
#include "frame/CamMode.h"

namespace frame {

const RecordTable<CamMode>& CamMode::table() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const RecordTable<CamMode> t = RecordTable<CamMode>()
                                              .string("cameraId", &CamMode::cameraId)
                                              .string("cameraUrl", &CamMode::cameraUrl)
                                              .string("clsId", &CamMode::clsId)
                                              .string("clsname", &CamMode::clsname)
                                              .string("schoolId", &CamMode::schoolId)
                                              .string("schoolname", &CamMode::schoolname)
                                              .string("cameraName", &CamMode::cameraName);
    return t;
}

// All seven parameters have the same type, so the compiler will not notice two swapped arguments.
// An unset value stays unset.
CamMode CamMode::InitW(std::optional<std::string> cameraId, std::optional<std::string> cameraUrl,
                       std::optional<std::string> clsId, std::optional<std::string> clsname,
                       std::optional<std::string> schoolId, std::optional<std::string> schoolname,
                       std::optional<std::string> cameraName) {
    CamMode cam;
    cam.cameraId = std::move(cameraId);
    cam.cameraUrl = std::move(cameraUrl);
    cam.clsId = std::move(clsId);
    cam.clsname = std::move(clsname);
    cam.schoolId = std::move(schoolId);
    cam.schoolname = std::move(schoolname);
    cam.cameraName = std::move(cameraName);
    return cam;
}

}  // namespace frame

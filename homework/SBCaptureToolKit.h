// SBCaptureToolKit: where short videos live (the "videos" folder under Documents,
// shared by every account), the names of new segment and export files, and small
// frame setters the recording views use. A name is the local time to the second,
// so two names of one kind asked for within one second are the same.
// Class operations; any thread (the setters on the main thread).
#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {
class View;
}

namespace homework {

class SBCaptureToolKit {
public:
    // True when the folder exists or could be made.
    static bool createVideoFolderIfNotExist();
    static std::string getVideoSaveFolderPathString();
    // "<folder>/yyyyMMddHHmmss.mp4"
    static std::string getVideoSaveFilePathString();
    // "<folder>/yyyyMMddHHmmssmerge.mp4"
    static std::string getVideoMergeFilePathString();

    static void setViewToSizeWidth(ui::View& view, double width);
    static void setViewToOriginX(ui::View& view, double x);
    static void setViewToOriginY(ui::View& view, double y);
    static void setViewToOrigin(ui::View& view, gfx::Point origin);
};

}  // namespace homework

/*
 * Builds paths for video files from the clock and changes single parts of a view's frame. The path
 * functions only compose strings, so createVideoFolderIfNotExist() has to succeed before anything
 * is written to the paths they return.
 */
#include "homework/SBCaptureToolKit.h"

#include "platform/base/AppHome.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/ui/View.h"

namespace homework {

bool SBCaptureToolKit::createVideoFolderIfNotExist() {
    const std::string folder = getVideoSaveFolderPathString();
    LOG_DEBUG("video folder: " << folder);
    // An existing folder counts as success, so this can be called before every recording.
    if (base::isDirectory(folder)) return true;
    if (base::makeFolders(folder)) return true;
    LOG_WARN("创建图片文件夹失败");
    return false;
}

std::string SBCaptureToolKit::getVideoSaveFolderPathString() {
    return (base::AppHome::documents() / "videos").string();
}

std::string SBCaptureToolKit::getVideoSaveFilePathString() {
    return getVideoSaveFolderPathString() + "/" + base::DateFormat::formatNow("yyyyMMddHHmmss") + ".mp4";
}

std::string SBCaptureToolKit::getVideoMergeFilePathString() {
    // The "merge" ending keeps an export apart from a segment named in the same second.
    return getVideoSaveFolderPathString() + "/" + base::DateFormat::formatNow("yyyyMMddHHmmss") + "merge.mp4";
}

void SBCaptureToolKit::setViewToSizeWidth(ui::View& view, double width) {
    // The frame is read, changed in one part and written back whole, so the height and the origin
    // stay as they were. The setters below work the same way.
    gfx::Rect f = view.frame();
    f.size.width = width;
    view.setFrame(f);
}

void SBCaptureToolKit::setViewToOriginX(ui::View& view, double x) {
    gfx::Rect f = view.frame();
    f.origin.x = x;
    view.setFrame(f);
}

void SBCaptureToolKit::setViewToOriginY(ui::View& view, double y) {
    gfx::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}

void SBCaptureToolKit::setViewToOrigin(ui::View& view, gfx::Point origin) {
    gfx::Rect f = view.frame();
    f.origin = origin;
    view.setFrame(f);
}

}  // namespace homework

/*
 * Sorts attachment suffixes by running down fixed lists, where the first match wins and a
 * catch-all answer covers the rest. The two label functions share one table and pass in their own
 * any-case lists, while openOf() has separate, shorter lists.
 */
#include "homework/ResourceKind.h"

#include <algorithm>
#include <initializer_list>

namespace homework {
namespace {

bool oneOf(std::string_view value, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

std::string ResourceKind::lower(std::string_view text) {
    // Changes ASCII letters only, whatever the locale; the bytes of Chinese text pass through
    // unchanged.
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

namespace {

// The label table; the two boxes that list attachments differ only in which audio
// and video suffixes they compare lower-cased.
ResourceLabel labelBy(std::string_view suffix, std::initializer_list<std::string_view> audioAnyCase,
                      std::initializer_list<std::string_view> videoAnyCase) {
    const std::string low = ResourceKind::lower(suffix);
    if (oneOf(suffix, {"jpg", "gif", "png", "jpeg", "ico", "tif", "pcx", "tga", "bmp"})) return {"图片", "picture"};
    // Two spellings are compared: "MP3" matches through low, but "WAV" is looked up as written,
    // misses and ends as "其他". Audio is tested before video, so a suffix in both lists would count
    // as audio.
    if (oneOf(low, audioAnyCase) ||
        oneOf(suffix, {"mid", "ogg", "xmf", "m4a", "wav", "flac", "mmf", "ape", "mp2", "acc", "m4r", "wv"}))
        return {"音频", "music.png"};
    if (oneOf(low, videoAnyCase) || oneOf(suffix, {"avi", "3gp", "flv", "mov", "mkv", "mpg", "vob", "ogv", "webm"}))
        return {"视频", "media.png"};
    if (oneOf(suffix, {"ppt", "pptx"})) return {"PPT", "fj_other.png"};
    if (oneOf(suffix, {"xls", "xlsx"})) return {"Excel", "fj_other.png"};
    if (oneOf(suffix, {"doc", "docx"})) return {"Doc", "fj_other.png"};
    if (suffix == "pdf") return {"PDF", "fj_other.png"};
    if (suffix == "chm") return {"Chm", "fj_other.png"};
    if (suffix == "txt") return {"Txt", "fj_other.png"};
    return {"其他", "fj_other.png"};
}

}  // namespace

ResourceLabel ResourceKind::labelOf(std::string_view suffix) {
    return labelBy(suffix, {"mp3", "wma"}, {"mp4", "rmvb", "wmv"});
}

ResourceLabel ResourceKind::questionLabelOf(std::string_view suffix) {
    return labelBy(suffix, {"mp3", "wmv"}, {"mp4", "rmvb"});
}

ResourceOpen ResourceKind::openOf(std::string_view suffix) {
    const std::string low = lower(suffix);
    if (oneOf(low, {"jpg", "png", "gif"})) return ResourceOpen::ImageViewer;
    if (oneOf(low, {"mp3", "mp4", "wmv"})) return ResourceOpen::MoviePlayer;
    if (low == "rmvb") return ResourceOpen::Unsupported;
    // Unknown and empty suffixes land here too, as does "jpeg", although it is labelled a picture.
    return ResourceOpen::Document;
}

std::string ResourceKind::titleOf(std::string_view resourceName) {
    // Without a dot, find() gives npos and the whole name is kept. "a.b.pdf" gives "a", and a name
    // starting with a dot gives an empty title.
    return std::string(resourceName.substr(0, resourceName.find('.')));
}

}  // namespace homework

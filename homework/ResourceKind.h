// ResourceKind: how a question attachment is labelled and how it is opened, both by
// its "fileSuffix". The label compares the suffix exactly (letter case included),
// except "mp3", "wma", "mp4", "rmvb" and "wmv", which are compared lower-cased; the
// opening compares it lower-cased. The two differ on purpose: a "bmp" is labelled a
// picture but opens as a document, a "JPG" is labelled "其他" but opens as a picture.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace homework {

struct ResourceLabel {
    std::string label;
    std::string icon;
};

enum class ResourceOpen { ImageViewer, MoviePlayer, Unsupported, Document };

class ResourceKind {
public:
    static ResourceLabel labelOf(std::string_view suffix);
    // The question view's box: "mp3" and "wmv" lower-cased are audio, "mp4" and
    // "rmvb" lower-cased video, and "wma" is not known.
    static ResourceLabel questionLabelOf(std::string_view suffix);
    static ResourceOpen openOf(std::string_view suffix);
    static std::string lower(std::string_view text);
    // The document viewer's title: the name up to its first ".".
    static std::string titleOf(std::string_view resourceName);
};

}  // namespace homework

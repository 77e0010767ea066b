// cubby-library-media LIBRARY_RESOURCES_JSON OUT_DIR
//
// Makes the files the stand-in serves for the sample library's audio and video
// resources: "<libId>.<suffix>" (suffix in lower case) for every resource of kind
// mp3, mp4 or mov, exactly "byteCount" bytes long so downloads show real progress,
// and for every picture resource (jpg) a drawn photo, or the animals its "drawing"
// names.
// Audio is a tone, repeated, then padded with silence bytes a player skips; movies
// are a two-second clip followed by an MPEG-4 "free" box that players ignore.
// Writes OUT_DIR/made.stamp last.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "standin/packages/SampleMedia.h"

namespace {

namespace fs = std::filesystem;

std::string bigEndian32(size_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * (3 - i))) & 0xFF);
    return bytes;
}

std::string paddedAudio(const std::string& tone, size_t length) {
    std::string bytes;
    while (bytes.size() + tone.size() <= length) bytes += tone;
    bytes.resize(std::max(length, bytes.size()), '\0');
    return bytes;
}

std::string paddedMovie(const std::string& clip, size_t length) {
    if (length < clip.size() + 8) return clip;
    const size_t box = length - clip.size();
    return clip + bigEndian32(box) + "free" + std::string(box - 8, '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cubby-library-media LIBRARY_RESOURCES_JSON OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[2];
    auto text = base::readFile(argv[1]);
    auto list = text ? base::parseJson(*text) : std::nullopt;
    if (!list || !list->is_array()) {
        std::fprintf(stderr, "cubby-library-media: cannot read %s\n", argv[1]);
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    // MPEG-1 frames (44.1 kHz), as the server's audio has always begun.
    const std::string tone = samplemedia::toneMp3(1.0, 44100, 64);
    const std::string clip = samplemedia::clipMp4(out / "clip.scratch.mp4", 20);
    fs::remove(out / "clip.scratch.mp4", ec);
    if (tone.empty() || clip.empty()) {
        std::fprintf(stderr, "cubby-library-media: cannot make the media\n");
        return 1;
    }
    for (const auto& resource : *list) {
        std::string suffix = base::stringOrEmpty(resource, "fileSuffix");
        std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string libId = base::stringOrEmpty(resource, "libId");
        if (!base::isSafeComponent(libId)) continue;
        const size_t length = size_t(std::max<long long>(0, base::intValue(resource, "byteCount")));
        std::string bytes;
        if (suffix == "mp3")
            bytes = paddedAudio(tone, length);
        else if (suffix == "mp4" || suffix == "mov")
            bytes = paddedMovie(clip, length);
        else if (suffix == "jpg" && base::stringOrEmpty(resource, "drawing") == "animals")
            bytes = samplemedia::animalsJpeg(640, 480);
        else if (suffix == "jpg")
            bytes = samplemedia::sceneJpeg(640, 480, libId);
        else
            continue;
        if (bytes.empty() || !base::writeFileAtomic(out / (libId + "." + suffix), bytes)) {
            std::fprintf(stderr, "cubby-library-media: cannot write %s\n", libId.c_str());
            return 1;
        }
    }
    return base::writeFileAtomic(out / "made.stamp", "") ? 0 : 1;
}

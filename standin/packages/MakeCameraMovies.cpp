// cubby-camera-movies CAMERAS_JSON OUT_DIR
//
// Makes the short movie "<cameraId>.mp4" that the stand-in application server plays
// as each sample camera's stream: a few seconds of the synthetic camera's scene,
// held level as a fixed camera is, each camera starting at another moment of the
// scene so the streams differ. Writes OUT_DIR/made.stamp last.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/base/Json.h"
#include "platform/media/SyntheticCamera.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cubby-camera-movies CAMERAS_JSON OUT_DIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto cameras = base::parseJson(text);
    if (!cameras || !cameras->is_array()) {
        std::fprintf(stderr, "cubby-camera-movies: %s is not a JSON list\n", argv[1]);
        return 1;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    media::SyntheticCamera::Settings settings = media::SyntheticCamera::settings();
    settings.present = true;
    settings.width = 320;
    settings.height = 240;
    settings.transform = {};
    media::SyntheticCamera::setSettings(settings);
    double from = 0;
    for (const auto& camera : *cameras) {
        const std::string id = base::stringOrEmpty(camera, "cameraId");
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto status = media::SyntheticCamera::recordMovie(out / (id + ".mp4"), 3.0, from); !status) {
            std::fprintf(stderr, "cubby-camera-movies: %s: %s\n", id.c_str(), status.error().message.c_str());
            return 1;
        }
        from += 7;
    }
    std::ofstream(out / "made.stamp") << "made\n";
    return 0;
}

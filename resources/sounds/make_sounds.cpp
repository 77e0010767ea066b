// cubby-make-sounds: writes the messaging kit's new-message sound, a short two-note
// chime, as a 16-bit mono CAF file into the folder given on the command line
// ("Kestwin.bundle/sms-received.caf" beneath it). Made at build time so the
// repository holds no binary audio.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/CafFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cubby-make-sounds OUTPUT_FOLDER\n");
        return 2;
    }
    constexpr int kRate = 16000;
    constexpr double kPi = 3.14159265358979323846;
    // Two notes of 0.15 s each (E6 then A6), each fading out.
    std::string samples;
    for (double frequency : {1318.5, 1760.0}) {
        const int count = kRate * 15 / 100;
        for (int i = 0; i < count; ++i) {
            const double fade = 1.0 - static_cast<double>(i) / count;
            const auto v = static_cast<int16_t>(std::lround(9000 * fade * std::sin(2 * kPi * frequency * i / kRate)));
            samples.push_back(static_cast<char>(v & 0xff));
            samples.push_back(static_cast<char>((v >> 8) & 0xff));
        }
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Kestwin.bundle";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / "sms-received.caf", std::ios::binary | std::ios::trunc);
    out << media::CafFile::header(kRate, 1, 16, samples.size()) << samples;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cubby-make-sounds: cannot write %s\n", (folder / "sms-received.caf").c_str());
        return 1;
    }
    return 0;
}

// Opening the picker on her pictures folder: the library reads the folder again (every
// file's size and time, its kept thumbnail found by name), lists the albums with their
// counts and posters, and shows the first screen of the newest thumbnails. The pairs
// time a folder of 5,000 pictures beside one of 100 in the same run (time_ratio: how
// much longer the large one takes); the thumbnails were made once, before timing, as
// the first look at a folder makes them. BM_FirstLook times that first look at 100.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "bench/Alternation.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/ThumbnailCache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenOfThumbnails = 32;  // 4 columns of 8 rows

// `count` pictures, a quarter of them in four albums, each with its own time.
void fill(const fs::path& folder, int count) {
    auto image = gfx::Image::drawn(
        {320, 240},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.3, 0.6, 0.9);
            cairo_paint(cr);
        },
        1.0);
    const std::string jpeg = *image->jpegData(0.8);
    for (int i = 0; i < count; ++i) {
        fs::path file = i % 4 == 0
                            ? folder / ("album " + std::to_string(i % 16 / 4)) / ("p" + std::to_string(i) + ".jpg")
                            : folder / ("p" + std::to_string(i) + ".jpg");
        (void)base::makeFolders(file.parent_path());
        (void)base::writeFileAtomic(file, jpeg, 0644);
        struct timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
}

// What opening the picker asks of the library; nullptr or what went wrong.
const char* openPicker(const std::shared_ptr<media::PhotoLibrary>& library) {
    std::vector<std::shared_ptr<media::AssetsGroup>> groups;
    bool ended = false;
    library->enumerateGroups(
        media::AssetsGroup::All,
        [&](std::shared_ptr<media::AssetsGroup> g) { g ? groups.push_back(g) : void(ended = true); }, nullptr);
    base::RunLoop::main().runUntilIdle();
    if (!ended || groups.size() != 5) return "the albums were not listed";
    long shown = 0;
    for (const auto& g : groups) {
        shown += g->numberOfAssets();
        if (!g->posterImage()) return "an album has no poster";
    }
    const auto all = groups.back()->assets();
    for (int i = 0; i < kScreenOfThumbnails; ++i)
        if (!all[all.size() - 1 - i]->thumbnail()) return "a thumbnail is missing";
    benchmark::DoNotOptimize(shown);
    return nullptr;
}

struct Folder {
    base::TestDir dir;
    std::shared_ptr<media::PhotoLibrary> library;
    explicit Folder(int count) {
        fill(dir.path() / "Pictures", count);
        library = media::PhotoLibrary::openPictures(dir.path() / "Pictures",
                                                    std::make_shared<media::ThumbnailCache>(dir.path() / "cache"));
    }
};

void BM_OpenPicker5000Beside100(benchmark::State& state) {
    media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
    Folder large(5000), small(100);
    bench::Alternation pair;
    for (auto _ : state)
        if (const char* error =
                pair.Round([&](bool first) { return openPicker(first ? large.library : small.library); }))
            return state.SkipWithError(error);
    pair.Report(state, 1, 1e3, "open_5000_ms", "open_100_ms");
}
BENCHMARK(BM_OpenPicker5000Beside100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstLook100(benchmark::State& state) {
    media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
    base::TestDir dir;
    fill(dir.path() / "Pictures", 100);
    int run = 0;
    for (auto _ : state) {
        // A cache of its own each time: every thumbnail is made.
        auto library = media::PhotoLibrary::openPictures(
            dir.path() / "Pictures",
            std::make_shared<media::ThumbnailCache>(dir.path() / ("cache" + std::to_string(run++))));
        if (const char* error = openPicker(library)) return state.SkipWithError(error);
    }
}
BENCHMARK(BM_FirstLook100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Answer package benchmarks.
//
// - ComitTaskZip: packing a homework answer folder holding 20 MB of media (pictures,
//   voice and movie items in two question folders, playback copies that are left
//   out) the way a submission does, into <id>_a.zip beside the folder.
// - MinizipAlone: the baseline, a plain minizip loop writing the same files under
//   the same names at the default level, with stdio reads and no checks.
// Bytes per second are the media bytes packed.
//
// Run by hand for figures: build/bin/answer_pack_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "frame/Session.h"
#include "frame/StringHelper.h"
#include "homework/ComitTask.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    base::TestDir dir;
    fs::path home;
    fs::path answers;
    uint64_t bytes = 0;
    std::vector<std::pair<fs::path, std::string>> files;  // source, entry name

    Folder() {
        home = dir.path();
        base::AppHome::setRoot(home);
        answers = frame::StringHelper::getTaskZipToFilePath(frame::Helper(), "42");
        std::mt19937 rng(11);
        auto noise = [&](size_t n) {
            std::string s(n, '\0');
            for (auto& c : s) c = static_cast<char>(rng());
            return s;
        };
        auto add = [&](const std::string& relative, size_t size, bool packed) {
            if (!base::writeFileAtomic(answers / relative, noise(size))) abort();
            if (!packed) return;
            bytes += size;
            const auto slash = relative.find('/');
            files.emplace_back(answers / relative, slash == std::string::npos ? relative : "/" + relative);
        };
        add("42.json", 2000, true);
        for (int q = 0; q < 2; ++q) {
            const std::string folder = "q" + std::to_string(q) + "/";
            for (int n = 1; n <= 4; ++n) add(folder + std::to_string(n) + ".cmimg", 1'200'000, true);
            for (int n = 5; n <= 8; ++n) add(folder + std::to_string(n) + ".cmaud", 600'000, true);
            add(folder + "9.cmvid", 3'000'000, true);
            add(folder + "9.mp4", 3'000'000, false);
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_ComitTaskZip(benchmark::State& state) {
    Folder& f = folder();
    homework::ComitTask task(frame::Session::current());
    task.assignmentMode = std::make_shared<homework::AsmMode>();
    task.assignmentMode->assignmentId = "42";
    for (auto _ : state) {
        if (!task.zipTask()) state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_ComitTaskZip)->Unit(benchmark::kMillisecond);

void BM_MinizipAlone(benchmark::State& state) {
    Folder& f = folder();
    const std::string target = (f.home / "plain.zip").string();
    std::string buf(1 << 16, '\0');
    for (auto _ : state) {
        zipFile z = zipOpen64(target.c_str(), APPEND_STATUS_CREATE);
        for (const auto& [source, name] : f.files) {
            zip_fileinfo info{};
            zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 1);
            FILE* in = std::fopen(source.c_str(), "rb");
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
                zipWriteInFileInZip(z, buf.data(), static_cast<unsigned>(n));
            std::fclose(in);
            zipCloseFileInZip(z);
        }
        zipClose(z, nullptr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_MinizipAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Zip extraction benchmarks.
//
// - ZipLayerExtract: extracting a 20 MB homework-like package (pages, pictures,
//   voice files in question folders) through ZipReader, with its name checks, size
//   and ratio bounds and link-safe file creation.
// - MinizipAlone: the baseline, the same package extracted by a plain minizip loop
//   (open each entry, read it, write it with stdio), no checks.
// Bytes per second are uncompressed bytes written.
//
// Run by hand for figures: build/bin/zip_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unzip.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/base/zip/ZipReader.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

struct Package {
    base::TestDir folder;
    fs::path dir;
    fs::path zip;
    uint64_t bytes = 0;

    Package() {
        dir = folder.path();
        zip = dir / "package.zip";
        auto w = base::ZipWriter::create(zip);
        if (!w) abort();
        std::mt19937 rng(7);
        // Pictures and voice barely compress; pages compress well.
        auto noise = [&](size_t n) {
            std::string s(n, '\0');
            for (auto& c : s) c = static_cast<char>(rng());
            return s;
        };
        std::string page;
        while (page.size() < 200000) page += "<p>第" + std::to_string(page.size()) + "题 看图回答问题。</p>\n";
        if (!(*w)->addBytes("42.json", "{\"assignmentId\":\"42\"}", 1.6e9)) abort();
        for (int q = 0; q < 12; ++q) {
            const std::string folder = "q" + std::to_string(q) + "/";
            if (!(*w)->addBytes(folder + "q.html", page, 1.6e9)) abort();
            if (!(*w)->addBytes(folder + "1.jpg", noise(900000), 1.6e9)) abort();
            if (!(*w)->addBytes(folder + "2.mp3", noise(550000), 1.6e9)) abort();
            bytes += page.size() + 900000 + 550000;
        }
        if (!(*w)->close()) abort();
    }
    ~Package() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Package& package() {
    static Package p;
    return p;
}

void BM_ZipLayerExtract(benchmark::State& state) {
    Package& p = package();
    const fs::path out = p.dir / "layer";
    for (auto _ : state) {
        auto reader = base::ZipReader::open(p.zip);
        auto r = (*reader)->extractTo(out);
        if (!r) state.SkipWithError(r.error().message.c_str());
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_ZipLayerExtract)->Unit(benchmark::kMillisecond);

void BM_MinizipAlone(benchmark::State& state) {
    Package& p = package();
    const fs::path out = p.dir / "plain";
    std::string buf(1 << 16, '\0');
    for (auto _ : state) {
        unzFile z = unzOpen64(p.zip.c_str());
        for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
            char name[1024];
            unz_file_info64 info;
            unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            fs::path target = out / name;
            fs::create_directories(target.parent_path());
            unzOpenCurrentFile(z);
            FILE* f = std::fopen(target.c_str(), "wb");
            int n;
            while ((n = unzReadCurrentFile(z, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
                std::fwrite(buf.data(), 1, static_cast<size_t>(n), f);
            std::fclose(f);
            unzCloseCurrentFile(z);
        }
        unzClose(z);
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_MinizipAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

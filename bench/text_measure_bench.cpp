// Text measurement with and without the measurement cache. The uncached case is the
// baseline: every call lays the text out with pango; the cached case is what lists
// pay when they ask the height of the same rows again while scrolling.
#include <benchmark/benchmark.h>

#include "platform/graphics/TextLayout.h"

namespace {

const char* kTexts[] = {
    "今天下午三点家长会，请各位家长准时到场。",
    "The class trip is on Friday; bring a packed lunch and a raincoat.",
    "作业已经布置，请在周五之前提交 😀 thanks!",
    "短消息",
};

void measureAll(benchmark::State& state) {
    gfx::Font font = gfx::Font::systemFont(16);
    for (auto _ : state) {
        for (const char* text : kTexts)
            benchmark::DoNotOptimize(gfx::TextLayout::boundingSize(text, font, {200, 2000}));
    }
    state.SetItemsProcessed(state.iterations() * std::size(kTexts));
}

void BM_BoundingSizeUncached(benchmark::State& state) {
    gfx::TextLayout::resetCache(0);  // capacity 0: nothing is kept
    measureAll(state);
    gfx::TextLayout::resetCache();
}

void BM_BoundingSizeCached(benchmark::State& state) {
    gfx::TextLayout::resetCache();
    measureAll(state);
}

BENCHMARK(BM_BoundingSizeUncached);
BENCHMARK(BM_BoundingSizeCached);

}  // namespace

BENCHMARK_MAIN();

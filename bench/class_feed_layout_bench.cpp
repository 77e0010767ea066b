// Laying out a page of 20 class-feed posts (text with emoji slots, likes, two
// comments, a picture grid) through the posts' layout models, beside the baseline
// of pango laying out the same texts once each at the same width, uncached. The
// goal is within 2x of the baseline: each text is measured once per load (and taken
// from the shared measurement cache when the page is measured again). And a reload of
// a feed of 1,000 posts beside one of 200: per post, the goal is the same cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Alternation.h"
#include "classcircle/ILRegularExpressionManager.h"
#include "classcircle/YMTextData.h"
#include "platform/base/Text.h"
#include "platform/graphics/TextLayout.h"

namespace {

std::vector<std::shared_ptr<classcircle::WFMessageBody>> page(int posts = 20) {
    std::vector<std::shared_ptr<classcircle::WFMessageBody>> bodies;
    for (int i = 0; i < posts; ++i) {
        auto b = std::make_shared<classcircle::WFMessageBody>();
        b->posterContent =
            "第" + std::to_string(i) +
            "条：今天的手工课上孩子们用树叶做了秋天的画[em:12:]，详见 www.school.cn/art?id=" + std::to_string(i) +
            " 有问题请拨打 13812345678。明天继续[em:3:][em:3:]";
        b->posterPostImage.assign(static_cast<size_t>(i % 9 + 1), "http://127.0.0.1/p.png");
        *b->posterFavour = {"王老师", "李妈妈", "张小明"};
        b->posterReplies->push_back({"李妈妈", "1", "", std::nullopt, "太棒了[em:5:]"});
        b->posterReplies->push_back({"王老师", "2", "李妈妈", std::nullopt, "谢谢支持"});
        bodies.push_back(b);
    }
    return bodies;
}

// The models measure through the shared measurement cache: with Arg 1 it is emptied
// before each page (a first load, every text laid out), with Arg 0 the page is
// measured again from it (a reload).
void BM_FeedPageLayoutModels(benchmark::State& state) {
    auto bodies = page();
    const bool cold = state.range(0) != 0;
    gfx::TextLayout::resetCache();
    for (auto _ : state) {
        if (cold) gfx::TextLayout::resetCache();
        for (const auto& body : bodies) {
            classcircle::YMTextData m;
            m.setMessageBody(body);
            benchmark::DoNotOptimize(m.calculateShuoshuoHeightWithWidth(320, false));
            benchmark::DoNotOptimize(m.calculateShuoshuoHeightWithWidth(320, true));
            benchmark::DoNotOptimize(m.calculateReplyHeightWithWidth(320));
            benchmark::DoNotOptimize(m.calculateFavourHeightWithWidth(320));
        }
    }
    gfx::TextLayout::resetCache();
    state.SetItemsProcessed(state.iterations() * 20);
}

// Baseline: pango lays out the same cooked texts (post twice, as folded and
// unfolded, each comment line and the likes line) once each.
void BM_FeedPageRawPango(benchmark::State& state) {
    auto bodies = page();
    std::vector<std::string> texts;
    for (const auto& b : bodies) {
        using M = classcircle::ILRegularExpressionManager;
        std::string post = base::Text::toUtf8(M::cook(base::Text::toUtf16(b->posterContent)));
        texts.push_back(post);
        texts.push_back(post);
        for (const auto& r : *b->posterReplies)
            texts.push_back(base::Text::toUtf8(M::cook(classcircle::YMTextData::replyLine(r))));
        texts.push_back("王老师,李妈妈,张小明");
    }
    const gfx::Font font = gfx::Font::named("Helvetica", 15);
    gfx::TextLayout::resetCache(0);
    for (auto _ : state) {
        for (const auto& t : texts)
            benchmark::DoNotOptimize(gfx::TextLayout::lineCount(t, font, 250, gfx::LineBreakMode::CharWrap));
    }
    gfx::TextLayout::resetCache();
    state.SetItemsProcessed(state.iterations() * 20);
}

// One long post (Arg characters), measured folded and unfolded by its layout model,
// beside pango laying the same text out once at the same width. The model's cost
// grows with the length as the baseline's does (once it grew with its square: a
// 30,000-character post took seconds).
std::string longPost(size_t characters) {
    std::string text;
    const char* const piece = "今天的手工课上孩子们用树叶做了秋天的画，";
    while (base::Text::utf16Length(text) < characters) text += piece;
    return text;
}

void BM_LongPostLayoutModel(benchmark::State& state) {
    auto body = std::make_shared<classcircle::WFMessageBody>();
    body->posterContent = longPost(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        classcircle::YMTextData m;
        m.setMessageBody(body);
        benchmark::DoNotOptimize(m.calculateShuoshuoHeightWithWidth(320, false));
        benchmark::DoNotOptimize(m.calculateShuoshuoHeightWithWidth(320, true));
    }
}

void BM_LongPostRawPango(benchmark::State& state) {
    const std::string text = longPost(static_cast<size_t>(state.range(0)));
    const gfx::Font font = gfx::Font::named("Helvetica", 15);
    gfx::TextLayout::resetCache(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(gfx::TextLayout::lineCount(text, font, 250, gfx::LineBreakMode::CharWrap));
    gfx::TextLayout::resetCache();
}

// A feed reloaded (every post measured again), with the room a feed keeps in the
// measurement cache: 1,000 posts beside 200 posts five times, taken in turn
// (bench::Alternation), the same number of posts each. Before the room, the cache held
// 1,024 measurements, about 200 posts' worth, and a feed of 1,000 measured every post
// anew at each reload.
void BM_FeedReload1000Beside200(benchmark::State& state) {
    gfx::TextLayout::resetCache();
    auto large = page(1000), small = page(200);
    gfx::TextLayout::CacheRoom largeRoom, smallRoom;
    classcircle::YMTextData::measureFeed(large, 320, largeRoom);  // the first loads
    classcircle::YMTextData::measureFeed(small, 320, smallRoom);
    bench::Alternation pair;
    for (auto _ : state)
        pair.Round([&](bool first) -> const char* {
            if (first)
                benchmark::DoNotOptimize(classcircle::YMTextData::measureFeed(large, 320, largeRoom));
            else
                for (int i = 0; i < 5; ++i)
                    benchmark::DoNotOptimize(classcircle::YMTextData::measureFeed(small, 320, smallRoom));
            return nullptr;
        });
    pair.Report(state, 1000, 1e6, "us_per_post_1000", "us_per_post_200");
    gfx::TextLayout::resetCache();
}

BENCHMARK(BM_FeedPageRawPango);
BENCHMARK(BM_FeedPageLayoutModels)->Arg(1)->Arg(0);
BENCHMARK(BM_LongPostRawPango)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPostLayoutModel)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedReload1000Beside200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

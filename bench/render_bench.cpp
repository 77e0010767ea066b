// One full phone screen (320 x 568 points at scale 2) of ten cells, each a view
// holding a wrapped label, laid out and drawn by the view tree; beside it, the same
// ten texts laid out and drawn straight with pango and cairo, as code without a view
// layer would do each frame. The goal: a frame well under 16 ms, within 2x of the raw
// drawing, with each text measured once per (text, font, width).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/graphics/FontRegistry.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kScale = 2;
constexpr double kWidth = 320, kHeight = 568;
constexpr int kCells = 10;
constexpr double kPad = 10;

std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (int i = 0; i < kCells; ++i) {
        t.push_back("第" + std::to_string(i + 1) +
                    "条：今天下午三点家长会，请各位家长准时到达幼儿园多功能厅。"
                    "Bring the signed form and the child's health card, thank you!");
    }
    return t;
}

gfx::Font cellFont() { return gfx::Font::systemFont(15); }

// A list-like container: stacks its cells, each as tall as its label needs.
class Column : public ui::View {
public:
    using View::View;
    void layoutSubviews() override {
        double y = 0;
        for (auto& cell : subviews()) {
            auto& label = static_cast<ui::Label&>(*cell->subviews().front());
            double h = label.sizeThatFits({kWidth - 2 * kPad, 0}).height;
            cell->setFrame({0, y, kWidth, h + 2 * kPad});
            label.setFrame({kPad, kPad, kWidth - 2 * kPad, h});
            y += h + 2 * kPad + 1;
        }
    }
};

struct Screen {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(gfx::Rect{0, 0, kWidth, kHeight});
    std::shared_ptr<Column> column = std::make_shared<Column>(gfx::Rect{0, 0, kWidth, kHeight});
    std::vector<std::shared_ptr<ui::Label>> labels;

    Screen() {
        window->setBackgroundColor(gfx::Color::white(0.94));
        window->addSubview(column);
        for (const auto& text : texts()) {
            auto cell = std::make_shared<ui::View>();
            cell->setBackgroundColor(gfx::Color::white());
            auto label = std::make_shared<ui::Label>();
            label->setNumberOfLines(0);
            label->setFont(cellFont());
            label->setTextColor(gfx::Color::fromRGB(51, 51, 51));
            label->setText(text);
            cell->addSubview(label);
            column->addSubview(cell);
            labels.push_back(label);
        }
    }
};

// The view tree: a fresh layout pass and a full draw every frame.
void BM_ViewTreeFrame(benchmark::State& state) {
    Screen screen;
    gfx::TextLayout::resetCache();
    for (auto _ : state) {
        screen.column->setNeedsLayout();
        ui::Surface s = screen.window->render(kScale);
        benchmark::DoNotOptimize(s.get());
    }
    size_t layouts = 0;
    for (auto& l : screen.labels) layouts += l->layoutCount();
    auto stats = gfx::TextLayout::cacheStats();
    state.counters["label_layouts"] = double(layouts);
    state.counters["measure_misses"] = double(stats.misses);
}
BENCHMARK(BM_ViewTreeFrame)->Unit(benchmark::kMillisecond);

// The first frame of a new screen: building the views, measuring and laying out
// every text once, then drawing.
void BM_ViewTreeFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        gfx::TextLayout::resetCache();
        Screen screen;
        ui::Surface s = screen.window->render(kScale);
        benchmark::DoNotOptimize(s.get());
    }
}
BENCHMARK(BM_ViewTreeFirstFrame)->Unit(benchmark::kMillisecond);

// Baseline: the same texts, wrapped at the same width and drawn with pango/cairo
// directly (a new layout per text per frame), on the same kind of surface.
void BM_RawPangoCairoFrame(benchmark::State& state) {
    auto all = texts();
    auto& registry = gfx::FontRegistry::shared();
    PangoFontDescription* desc = cellFont().newDescription();
    for (auto _ : state) {
        auto lock = registry.lock();
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        double y = 0;
        for (const auto& text : all) {
            PangoLayout* layout = pango_layout_new(registry.context());
            pango_layout_set_font_description(layout, desc);
            pango_layout_set_width(layout, int((kWidth - 2 * kPad) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, text.c_str(), int(text.size()));
            int w, h;
            pango_layout_get_size(layout, &w, &h);
            double lh = double(h) / PANGO_SCALE;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 0, y, kWidth, lh + 2 * kPad);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_move_to(cr, kPad, y + kPad);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            y += lh + 2 * kPad + 1;
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
    pango_font_description_free(desc);
}
BENCHMARK(BM_RawPangoCairoFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

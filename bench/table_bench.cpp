// Scrolling a 1,000-row table by one screen (320 x 568 points at scale 2): the
// rows that leave give their cells back, the rows that come in get them again with
// new texts (measured anew), and the screen is drawn. Beside it, the raw cost of
// the same texts drawn straight with pango and cairo on the same kind of surface,
// as code without a view layer would draw one screen of rows; and both taken in turn.
// Goal: within 1.5x.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/Alternation.h"
#include "platform/graphics/FontRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr double kScale = 2;
constexpr double kWidth = 320, kHeight = 568;
// The surfaces' size in pixels.
constexpr int kPixelWidth = int(kWidth * kScale), kPixelHeight = int(kHeight * kScale);
constexpr long kRows = 1000;

const char* const kNames[] = {"王小明", "Emma Li", "李华 (Lily)", "张伟", "Chen Jie", "刘洋 Tom", "赵敏", "Sophia 孙"};
const char* const kNotes[] = {"今天的作业已经提交", "Homework due Friday",   "春游通知：周三出发", "Picture day 拍照日",
                              "请带水彩笔",         "Parent meeting 家长会", "午睡很好",           "Library book 借书"};

std::string title(long row) { return std::to_string(row + 1) + ". " + kNames[row % 8]; }
std::string detail(long row) { return kNotes[(row * 3) % 8]; }

class Rows : public ui::TableViewDataSource {
public:
    long made = 0;
    long numberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "row");
            ++made;
        }
        cell->textLabel()->setText(title(p.row));
        cell->detailTextLabel()->setText(detail(p.row));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

struct Fixture {
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, kWidth, kHeight});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPixelWidth, kPixelHeight);
    double offset = 0;
    Fixture() {
        table->setDataSource(rows);
        table->layoutIfNeeded();
    }
    ~Fixture() { cairo_surface_destroy(surface); }
    // One screen further down, drawn.
    void frame() {
        scroll();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        table->renderInContext(cr);  // draws from the visible part's top-left
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    // One screen further down, starting over at the end.
    void scroll() {
        offset += kHeight;
        if (offset > kRows * 44 - kHeight) offset = 0;
        table->setContentOffset({0, offset});
        table->layoutIfNeeded();
    }
};

// Reuse and measuring only: the cells move and get their new texts laid out.
void BM_TableScrollOneScreenLayout(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.scroll();
        for (auto& cell : f.table->visibleCells()) {
            cell->textLabel()->layoutFor(cell->textLabel()->bounds());
            cell->detailTextLabel()->layoutFor(cell->detailTextLabel()->bounds());
        }
    }
    state.counters["cells_made"] = double(f.rows->made);
}
BENCHMARK(BM_TableScrollOneScreenLayout)->Unit(benchmark::kMicrosecond);

// Reuse, measuring and drawing the table into a screen-sized surface.
void BM_TableScrollOneScreenRender(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.frame();
    // TABLE_BENCH_PNG=path keeps the last frame, to see what was measured.
    if (const char* png = std::getenv("TABLE_BENCH_PNG")) cairo_surface_write_to_png(f.surface, png);
    state.counters["cells_made"] = double(f.rows->made);
}
BENCHMARK(BM_TableScrollOneScreenRender)->Unit(benchmark::kMicrosecond);

// Baseline: the same rows' texts (title left, detail right-aligned) drawn with
// pango and cairo directly, with a separator line per row, a new layout per text.
struct Raw {
    gfx::FontRegistry& registry = gfx::FontRegistry::shared();
    PangoFontDescription* desc = gfx::Font::systemFont(17).newDescription();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPixelWidth, kPixelHeight);
    long first = 0;
    ~Raw() {
        cairo_surface_destroy(surface);
        pango_font_description_free(desc);
    }
    void frame() {
        first += 13;
        if (first + 13 > kRows) first = 0;
        auto lock = registry.lock();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (long i = 0; i < 13; ++i) {
            double y = i * 44;
            for (int part = 0; part < 2; ++part) {
                std::string text = part == 0 ? title(first + i) : detail(first + i);
                PangoLayout* layout = pango_layout_new(registry.context());
                pango_layout_set_font_description(layout, desc);
                pango_layout_set_text(layout, text.c_str(), int(text.size()));
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                pango_layout_set_width(layout, int(180 * PANGO_SCALE));
                int w, h;
                pango_layout_get_size(layout, &w, &h);
                double x = part == 0 ? 15 : kWidth - 33 - double(w) / PANGO_SCALE;
                cairo_set_source_rgb(cr, part == 0 ? 0 : 0.56, part == 0 ? 0 : 0.56, part == 0 ? 0 : 0.58);
                cairo_move_to(cr, x, y + (44 - double(h) / PANGO_SCALE) / 2);
                pango_cairo_show_layout(cr, layout);
                g_object_unref(layout);
            }
            cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
            cairo_rectangle(cr, 15, y + 43.5, kWidth - 15, 0.5);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
};

void BM_RawPangoCairoOneScreen(benchmark::State& state) {
    Raw raw;
    for (auto _ : state) raw.frame();
}
BENCHMARK(BM_RawPangoCairoOneScreen)->Unit(benchmark::kMicrosecond);

// The table's frame and the raw one taken in turn, `frames` a block
// (bench::Alternation): the table's time over the raw drawing's.
void BM_TableScrollBesideRaw(benchmark::State& state) {
    Fixture f;
    Raw raw;
    const int frames = int(state.range(0));
    bench::Alternation pair;
    for (auto _ : state)
        pair.Round([&](bool table) -> const char* {
            for (int i = 0; i < frames; ++i) table ? f.frame() : raw.frame();
            return nullptr;
        });
    pair.Report(state, frames, 1e6, "table_us", "raw_us");
}
BENCHMARK(BM_TableScrollBesideRaw)->ArgName("frames")->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

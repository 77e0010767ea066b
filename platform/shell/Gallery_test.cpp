// Renders a screen with most of the list and controller pieces on it (a navigation
// bar, a long mixed-script table with cell styles and accessories, buttons, a text
// field with the keyboard up, and an alert) to ui_gallery.png in the test's build
// folder, for a person to look at. The checks here only guard the picture's setup.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

// Rows pick from both tables modulo 8, so each table must keep eight entries, or the `% 8` in
// cellForRowAtIndexPath must change with it; a shorter table would be read past its end.
const char* const kNames[] = {"王小明", "Emma Li", "李华 (Lily)", "张伟", "Chen Jie", "刘洋 Tom", "赵敏", "Sophia 孙"};
const char* const kNotes[] = {"今天的作业已经提交", "Homework due Friday",   "春游通知：周三出发", "Picture day 拍照日",
                              "请带水彩笔",         "Parent meeting 家长会", "午睡很好",           "Library book 借书"};

class GalleryList : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 1000; }
    // Answers for a row from its number alone, so a row looks the same whenever it is asked for
    // again. Row 2, for example, is a subtitle cell reading "3. 李华 (Lily)" with note (2 * 3) % 8 =
    // 6 and no accessory.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        bool subtitle = p.row % 3 == 2;
        // The style is fixed when a cell is constructed, so each style has its own reuse
        // identifier; sharing one would hand a Value1 cell to a subtitle row.
        std::string id = subtitle ? "subtitle" : "value1";
        auto cell = t.dequeueReusableCell(id);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(
                subtitle ? ui::TableViewCellStyle::Subtitle : ui::TableViewCellStyle::Value1, id);
        // From here on everything is set for new and reused cells alike, since a reused one still
        // carries another row's content.
        cell->textLabel()->setText(std::to_string(p.row + 1) + ". " + kNames[p.row % 8]);
        // Stepping by 3, which shares no factor with 8, still reaches all eight notes but in
        // another order than the names: rows 0, 1, 2, 3 take notes 0, 3, 6, 1.
        cell->detailTextLabel()->setText(kNotes[(p.row * 3) % 8]);
        // None is set explicitly as well, so that a reused cell loses an earlier row's checkmark
        // or arrow.
        cell->setAccessoryType(p.row % 4 == 0   ? ui::TableViewCellAccessoryType::DisclosureIndicator
                               : p.row % 4 == 1 ? ui::TableViewCellAccessoryType::Checkmark
                                                : ui::TableViewCellAccessoryType::None);
        return cell;
    }
    // The `% 3 == 2` test must match the one that picks the subtitle style above, so that the
    // taller rows (2, 5, 8 and so on) are the two-line ones. The others give no height of their
    // own.
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        if (p.row % 3 == 2) return 56.0;
        return std::nullopt;
    }
};

class GalleryScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        setTitle("班级 Gallery");
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle("编辑", ui::BarButtonItemStyle::Plain));
        auto v = view();
        v->setBackgroundColor(gfx::Color::white());
        table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 320, 568});
        // Pairs with the content offset of -64 that the test sets: the header, at content position
        // 0, is then drawn 64 below the table's top edge.
        table->setContentInset({64, 0, 0, 0});
        auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 100});
        header->setBackgroundColor(gfx::Color::fromRGB(239, 239, 244));
        auto send = ui::Button::withType(ui::ButtonType::Custom);
        send->setTitle("发送 Send");
        send->setTitleColor(gfx::Color::white());
        send->setBackgroundColor(gfx::Color::fromRGB(0, 122, 255));
        send->setCornerRadius(5);
        send->setFrame({10, 10, 140, 36});
        header->addSubview(send);
        auto cancel = ui::Button::withType(ui::ButtonType::System);
        cancel->setTitle("取消 Cancel");
        cancel->setFrame({170, 10, 140, 36});
        cancel->setBorderWidth(1);
        cancel->setBorderColor(gfx::Color::fromRGB(0, 122, 255));
        cancel->setCornerRadius(5);
        header->addSubview(cancel);
        field = std::make_shared<ui::TextField>(gfx::Rect{10, 56, 300, 34});
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setPlaceholder("说点什么… Say something");
        field->setText("你好 hello");
        header->addSubview(field);
        table->setTableHeaderView(header);
        table->setDataSource(list);
        table->setDelegate(list);
        v->addSubview(table);
    }
    // Made with the screen, so it exists before viewDidLoad hands it to the table as both data
    // source and delegate. The table and field below stay null until viewDidLoad has run.
    std::shared_ptr<GalleryList> list = std::make_shared<GalleryList>();
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::TextField> field;
};

TEST(GalleryTest, RendersTheGalleryScreen) {
    // The clock, main run loop and keyboard are shared by the whole process, so they are put in a
    // known state here and again at the end, after the inner scope has released the window and
    // screen.
    base::setClock(std::make_shared<base::ManualClock>(1000.0));
    base::RunLoop::main().reset();
    ui::Keyboard::shared().reset();
    {
        auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->setBackgroundColor(gfx::Color::white());
        auto screen = std::make_shared<GalleryScreen>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        // The screen's table is used from here on, so the view must have been loaded by the calls
        // above.
        screen->table->setContentOffset({0, -64});
        window->layoutIfNeeded();
        EXPECT_TRUE(screen->field->becomeFirstResponder());
        auto alert = std::make_shared<ui::AlertView>("提示 Notice", "确定要删除这条记录吗？Delete this record?",
                                                     std::weak_ptr<ui::AlertViewDelegate>(), "否",
                                                     std::vector<std::string>{"是"});
        alert->show();
        // Lets work queued by the keyboard and the alert run before the cells are counted and the
        // picture is taken.
        base::RunLoop::main().runUntilIdle();
        // Of the 1000 rows only those near the visible part may have cells.
        EXPECT_LE(screen->table->visibleCells().size(), 12u);

        auto path = std::filesystem::current_path() / "ui_gallery.png";
        ui::TestDriver driver;
        ASSERT_TRUE(driver.screenshot(path, 2.0));
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        // The 320-point-wide window at scale 2.0 gives 640 pixels. If the file can't be read,
        // cairo returns an error surface rather than null, whose width is 0, so this check fails
        // without a crash.
        EXPECT_EQ(cairo_image_surface_get_width(png), 640);
        cairo_surface_destroy(png);
        std::cout << "gallery: " << path << "\n";
        ui::AlertView::dismissAll();
        screen->field->resignFirstResponder();
    }
    ui::Keyboard::shared().reset();
    base::RunLoop::main().reset();
    base::setClock(nullptr);
}

}  // namespace
}  // namespace shell

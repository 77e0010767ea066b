#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class KeyboardTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                                 kKeyboardWillHideNotification, kKeyboardDidHideNotification}) {
            tokens_.push_back(base::NotificationCenter::shared().observe(
                name, nullptr, [this](const base::Notification& n) { seen_.push_back(n); }));
        }
    }
    void TearDown() override {
        tokens_.clear();
        UiTest::TearDown();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& n : seen_) out.push_back(n.name);
        return out;
    }
    std::vector<base::NotificationCenter::Token> tokens_;
    std::vector<base::Notification> seen_;
};

TEST_F(KeyboardTest, ATextInputBringsTheKeyboardWithItsFrameDurationAndCurve) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_EQ(names(), std::vector<std::string>{kKeyboardWillShowNotification});
    const auto& info = seen_[0].userInfo;
    auto end = Keyboard::endFrame(info);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, (gfx::Rect{0, 568 - 216, 320, 216}));
    auto begin = Keyboard::rectFromJson(info[kKeyboardFrameBeginUserInfoKey]);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->minY(), 568);  // rises from below the screen
    EXPECT_DOUBLE_EQ(info[kKeyboardAnimationDurationUserInfoKey].get<double>(), 0.25);
    EXPECT_EQ(info[kKeyboardAnimationCurveUserInfoKey].get<int>(), 7);
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // did-show comes when the clock passes the animation.
    advance(0.2);
    EXPECT_EQ(seen_.size(), 1u);
    advance(0.1);
    EXPECT_EQ(names().back(), kKeyboardDidShowNotification);

    seen_.clear();
    ASSERT_TRUE(field->resignFirstResponder());
    advance(0.3);
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
    EXPECT_EQ(Keyboard::endFrame(seen_[0].userInfo)->minY(), 568);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, MovingFocusBetweenInputsKeepsTheKeyboardUp) {
    auto a = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    auto b = std::make_shared<TextView>(gfx::Rect{10, 150, 200, 60});
    window_->addSubview(a);
    window_->addSubview(b);
    a->becomeFirstResponder();
    advance(1);
    seen_.clear();
    b->becomeFirstResponder();
    EXPECT_TRUE(a->isEditing() == false && b->isEditing());
    EXPECT_EQ(names(), std::vector<std::string>{kKeyboardWillShowNotification});
    // Taking the role to something that is not a text input hides it.
    struct Plain : View {
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto plain = std::make_shared<Plain>();
    window_->addSubview(plain);
    seen_.clear();
    plain->becomeFirstResponder();
    EXPECT_EQ(names(), std::vector<std::string>{kKeyboardWillHideNotification});
}

TEST_F(KeyboardTest, AnAccessoryViewRidesOnTopAndCountsInTheFrame) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    auto bar = std::make_shared<View>(gfx::Rect{0, 0, 320, 44});
    auto done = std::make_shared<Button>(ButtonType::System, gfx::Rect{260, 0, 60, 44});
    done->setTitle("完成");
    int taps = 0;
    done->addTarget(ControlEventTouchUpInside, [&](Control&) {
        ++taps;
        field->resignFirstResponder();
    });
    bar->addSubview(done);
    field->setInputAccessoryView(bar);
    window_->addSubview(field);
    field->becomeFirstResponder();
    EXPECT_EQ(Keyboard::endFrame(seen_[0].userInfo)->height(), 216 + 44);
    EXPECT_EQ(bar->window(), window_.get());
    EXPECT_EQ(bar->frame().minY(), 568 - 216 - 44);
    // The keyboard itself takes touches away from the views under it.
    EXPECT_EQ(window_->viewAtPoint({100, 500}), nullptr);
    window_->tapAt({280, 568 - 216 - 20});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(bar->window(), nullptr);
}

// Sheets and alerts stand above the keyboard: their buttons in the keyboard's area
// take the taps and are drawn over the keys.
TEST_F(KeyboardTest, SheetsAndAlertsStandAboveTheKeyboard) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    field->setInputAccessoryView(std::make_shared<View>(gfx::Rect{0, 0, 320, 44}));
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    const gfx::Rect keys = Keyboard::shared().frame();
    // The pixel at a point of the window, as red, green and blue.
    auto pixel = [&](gfx::Point p) {
        Surface image = window_->render();
        const unsigned char* data = cairo_image_surface_get_data(image.get());
        const int stride = cairo_image_surface_get_stride(image.get());
        const unsigned char* px = data + int(p.y) * stride + int(p.x) * 4;
        return std::array<int, 3>{px[2], px[1], px[0]};
    };
    TestDriver driver;

    long pressed = -1;
    auto sheet = std::make_shared<ActionSheet>("您要删除该图片？", std::weak_ptr<ActionSheetDelegate>{}, "取消", "删除",
                                               std::vector<std::string>{});
    sheet->setHandler([&](ActionSheet&, long index) { pressed = index; });
    sheet->showInView(field.get());
    View* destroy = driver.findByText("删除");
    ASSERT_TRUE(destroy);
    const gfx::Rect row = destroy->convertRectToView(destroy->bounds(), window_.get());
    ASSERT_TRUE(keys.contains({row.midX(), row.midY()}));
    EXPECT_NE(pixel({row.minX() + 4, row.midY()}), (std::array<int, 3>{209, 214, 219}));  // not the keyboard's grey
    ASSERT_TRUE(driver.tap(destroy));
    EXPECT_EQ(pressed, sheet->destructiveButtonIndex());
    EXPECT_FALSE(sheet->isVisible());

    int answered = -1;
    auto alert = std::make_shared<AlertView>("提示", "确定删除吗？", std::weak_ptr<AlertViewDelegate>{}, "否",
                                             std::vector<std::string>{"是"});
    alert->setHandler([&](AlertView&, long index) { answered = int(index); });
    alert->show();
    ASSERT_TRUE(driver.tapText("是"));
    EXPECT_EQ(answered, 1);

    // Without a sheet the keyboard keeps the touches of its area.
    EXPECT_EQ(window_->viewAtPoint({100, keys.maxY() - 10}), nullptr);
}

TEST_F(KeyboardTest, RemovingTheEditingFieldOrDestroyingItHidesTheKeyboard) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    window_->addSubview(field);
    field->becomeFirstResponder();
    field->removeFromSuperview();
    EXPECT_FALSE(Keyboard::shared().isVisible());

    auto other = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    window_->addSubview(other);
    other->becomeFirstResponder();
    other->removeFromSuperview();
    other.reset();
    EXPECT_EQ(Responder::currentFirstResponder(), nullptr);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, EndFrameRejectsMissingOrMalformedValues) {
    EXPECT_FALSE(Keyboard::endFrame(base::Json()));
    EXPECT_FALSE(Keyboard::endFrame(base::Json::object()));
    base::Json bad = base::Json::object();
    bad[kKeyboardFrameEndUserInfoKey] = "0,0,320,216";
    EXPECT_FALSE(Keyboard::endFrame(bad));
    bad[kKeyboardFrameEndUserInfoKey] = {{"x", 0}, {"y", 1}, {"width", 2}};
    EXPECT_FALSE(Keyboard::endFrame(bad));
}

// The keys are labelled and type into the first responder when tapped: shift gives
// one capital, "123" the page of digits, then space, delete and return.
TEST_F(KeyboardTest, TappedKeysTypeIntoTheField) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    window_->addSubview(field);
    int returns = 0;
    field->addTarget(ControlEventEditingDidEndOnExit, [&](Control&) { ++returns; });
    ASSERT_TRUE(field->becomeFirstResponder());
    Keyboard& kb = Keyboard::shared();
    auto tap = [&](const std::string& label) {
        gfx::Rect area = kb.keysFrame();
        for (double y = area.minY() + 1; y < area.maxY(); y += 4)
            for (double x = area.minX() + 1; x < area.maxX(); x += 4)
                if (kb.keyAt({x, y}) == label) {
                    window_->tapAt({x, y});
                    return true;
                }
        return false;
    };
    for (const char* key : {"⇧", "H", "i", "空格", "123", "1", "2", "删除", "ABC", "a"}) ASSERT_TRUE(tap(key)) << key;
    EXPECT_EQ(field->text(), "Hi 1a");
    ASSERT_TRUE(tap("换行"));
    EXPECT_EQ(returns, 1);
    // Gone with the editing: no keys, and touches reach the views again.
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(tap("a"));
}

// Each input opens the keys on the page its keyboard type asks for, whatever page
// the input before it left them on; its own "ABC" still reaches the letters.
TEST_F(KeyboardTest, TheKeysOpenOnThePageOfTheInputsKeyboardType) {
    auto phone = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    phone->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    auto name = std::make_shared<TextField>(gfx::Rect{10, 140, 200, 30});
    auto note = std::make_shared<TextView>(gfx::Rect{10, 180, 200, 60});
    note->setKeyboardType(KeyboardType::NumberPad);
    for (const auto& view : std::vector<std::shared_ptr<View>>{phone, name, note}) window_->addSubview(view);
    Keyboard& kb = Keyboard::shared();
    auto page = [&] { return kb.keyAt(kb.keys().front().frame.center()); };  // the first key of the first row
    auto tap = [&](const std::string& label) {
        for (const auto& key : kb.keys())
            if (key.label == label) return window_->tapAt(key.frame.center()), true;
        return false;
    };

    ASSERT_TRUE(phone->becomeFirstResponder());
    EXPECT_EQ(page(), "1");
    ASSERT_TRUE(tap("1"));
    ASSERT_TRUE(tap("3"));
    EXPECT_EQ(phone->text(), "13");
    ASSERT_TRUE(name->becomeFirstResponder());  // while the keys are up
    EXPECT_EQ(page(), "q");
    ASSERT_TRUE(note->becomeFirstResponder());
    EXPECT_EQ(page(), "1");
    ASSERT_TRUE(tap("ABC"));
    EXPECT_EQ(page(), "q");
    ASSERT_TRUE(note->resignFirstResponder());
    ASSERT_TRUE(phone->becomeFirstResponder());  // rising again
    EXPECT_EQ(page(), "1");
}

// On every page each key lies whole inside the keys' area and over no other key
// (the third row of the "123" page once ran under the delete key).
TEST_F(KeyboardTest, EveryKeyIsWholeOnEveryPage) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Keyboard& kb = Keyboard::shared();
    auto tapLabel = [&](const std::string& label) {
        for (const auto& key : kb.keys())
            if (key.label == label) return window_->tapAt(key.frame.center()), true;
        return false;
    };
    const gfx::Rect area = kb.keysFrame();
    for (const char* page : {"letters", "shifted", "digits"}) {
        const std::string name = page;
        if (name != "letters") {
            ASSERT_TRUE(tapLabel(name == "shifted" ? "⇧" : "123"));
        }
        const auto keys = kb.keys();
        ASSERT_GT(keys.size(), 30u) << page;
        for (size_t i = 0; i < keys.size(); ++i) {
            // Edges may differ in the last bits of a fraction of a point.
            const gfx::Rect r = keys[i].frame.insetBy(1e-6, 1e-6);
            EXPECT_TRUE(area.contains(r)) << page << " " << keys[i].label << " leaves the keys' area";
            EXPECT_GE(r.width(), 20) << page << " " << keys[i].label;
            for (size_t j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(r.intersects(keys[j].frame))
                    << page << ": " << keys[i].label << " lies over " << keys[j].label;
            EXPECT_EQ(kb.keyAt(r.center()), keys[i].label) << page;
        }
    }
}

// A key of the desktop's keyboard sends the keys away without ending the editing:
// the keyboard announces a frame of its accessory alone; a touch in the field brings
// the keys back, and pinned they never go.
TEST_F(KeyboardTest, ADesktopKeySendsTheKeysAwayUntilATouchInAField) {
    auto field = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
    auto accessory = std::make_shared<View>(gfx::Rect{0, 0, 320, 40});
    field->setInputAccessoryView(accessory);
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Keyboard& kb = Keyboard::shared();
    advance(1);
    seen_.clear();

    kb.hardwareKeyTyped();
    ASSERT_EQ(names(), std::vector<std::string>{kKeyboardWillShowNotification});
    EXPECT_EQ(*Keyboard::endFrame(seen_[0].userInfo), (gfx::Rect{0, 528, 320, 40}));
    EXPECT_EQ(Keyboard::rectFromJson(seen_[0].userInfo[kKeyboardFrameBeginUserInfoKey])->height(), 256);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(kb.showsKeys());
    EXPECT_TRUE(kb.keys().empty());
    EXPECT_EQ(accessory->frame().minY(), 528);  // the accessory sits at the bottom
    // What lay under the keys takes touches again.
    EXPECT_EQ(window_->viewAtPoint({160, 400}), window_.get());
    advance(1);
    EXPECT_EQ(names().back(), kKeyboardDidShowNotification);
    seen_.clear();
    kb.hardwareKeyTyped();  // already away: nothing more
    EXPECT_TRUE(seen_.empty());

    TestDriver(window_.get()).tap(field.get());
    ASSERT_EQ(names(), std::vector<std::string>{kKeyboardWillShowNotification});
    EXPECT_EQ(*Keyboard::endFrame(seen_[0].userInfo), (gfx::Rect{0, 312, 320, 256}));
    EXPECT_TRUE(kb.showsKeys());

    kb.setPinned(true);
    seen_.clear();
    kb.hardwareKeyTyped();
    EXPECT_TRUE(seen_.empty());
    EXPECT_TRUE(kb.showsKeys());
}

}  // namespace
}  // namespace ui

/*
 * Lays out the consent page in viewDidLoad from top to bottom: a green header with portrait and
 * tip, a line naming the permission, and two buttons. The tip's measured height sets the position
 * of what lies below the header, so it must be measured first. The portrait is fetched in the
 * background and put in when it arrives. Both buttons end in finish, which dismisses the page and
 * then passes the answer on.
 */
#include "messaging/publicservice/KWPublicServiceAuthorizationViewController.h"

#include "platform/base/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/net/HttpClient.h"

namespace {

constexpr double kPortraitSize = 50;
constexpr double kPortraitTop = 82;
// The portrait ends at 82 + 50 = 132, which leaves 20 above the tip.
constexpr double kTipTop = 152;
constexpr double kButtonWidth = 120;
constexpr double kButtonHeight = 36;

std::string tipText(const std::string& name) { return "该网页由" + name + "开发，向其提供以下权限即可继续操作"; }

}  // namespace

void KWPublicServiceAuthorizationViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const double w = view()->bounds().size.width;

    protialView =
        std::make_shared<ui::ImageView>(gfx::Rect{(w - kPortraitSize) / 2, kPortraitTop, kPortraitSize, kPortraitSize});
    std::weak_ptr<ui::ImageView> portrait = protialView;
    // The page doesn't wait for the portrait: a failed request or a body that is no image leaves
    // the view empty. The weak pointer drops a response that comes after the view has gone.
    net::HttpClient::shared().get(
        serviceProtialUrl, {}, {},
        [portrait](const net::HttpResponse& response) {
            auto image = gfx::Image::fromData(response.body);
            if (auto v = portrait.lock(); v && image) v->setImage(image);
        },
        [](const net::HttpError&) {});

    const gfx::Font font = gfx::Font::systemFont(16);
    const std::string tip = tipText(serviceName);
    // The width limit keeps at least 30 free on either side, and 8000 leaves ample height for
    // wrapping. The label must use the same font, or the measured size won't fit its text.
    gfx::Size size = gfx::TextLayout::boundingSize(
        tip, font, {w - 60, 8000},
        gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading | gfx::kTruncatesLastVisibleLine);
    tipLabel = std::make_shared<ui::Label>(gfx::Rect{(w - size.width) / 2, kTipTop, size.width, size.height});
    tipLabel->setFont(font);
    tipLabel->setTextColor(gfx::Color::white());
    // 0 lifts the line limit, so the label can wrap as it was measured.
    tipLabel->setNumberOfLines(0);
    tipLabel->setTextAlignment(gfx::TextAlignment::Center);
    tipLabel->setText(tip);

    // With a tip 40 high the header is 212 high, the permission line runs from 232 to 262 and the
    // buttons start at 302.
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, w, size.height + kTipTop + 20});
    header->setBackgroundColor(gfx::Color(0, 1, 0, 1));
    header->addSubview(protialView);
    header->addSubview(tipLabel);
    view()->addSubview(header);

    const double headerHeight = header->frame().size.height;
    auto permission = std::make_shared<ui::Label>(gfx::Rect{20, headerHeight + 20, w - 40, 30});
    permission->setFont(font);
    permission->setText("获取你的公开信息（昵称，头像等)");
    view()->addSubview(permission);

    const double buttonTop = permission->frame().maxY() + 40;
    // The width left by the buttons is split 3:2:3. At a width of 320, 80 is spare: the buttons
    // start at 30 and 170, with 20 between them and 30 on the right.
    const double spare = w - 2 * kButtonWidth;
    auto makeButton = [&](double x, const gfx::Color& colour, const char* title,
                          void (KWPublicServiceAuthorizationViewController::*action)(ui::Button&)) {
        auto button = ui::Button::withType(ui::ButtonType::Custom);
        button->setFrame({x, buttonTop, kButtonWidth, kButtonHeight});
        button->setBackgroundColor(colour);
        button->setTitle(std::string(title));
        button->setCornerRadius(5);
        button->setClipsToBounds(true);
        // The cast holds because the action is registered on a Button only. It fires on
        // touch-down, not on release.
        button->addTarget(this, ui::ControlEventTouchDown,
                          [this, action](ui::Control& c) { (this->*action)(static_cast<ui::Button&>(c)); });
        view()->addSubview(button);
    };
    makeButton(0.375 * spare, gfx::Color(0, 1, 0, 1), "确认登陆",
               &KWPublicServiceAuthorizationViewController::onConfirmed);
    makeButton(0.375 * spare + kButtonWidth + 0.25 * spare, gfx::Color::gray(), "取消登陆",
               &KWPublicServiceAuthorizationViewController::onCanceled);
    view()->setBackgroundColor(gfx::Color::white());
}

void KWPublicServiceAuthorizationViewController::onConfirmed(ui::Button&) { finish(true); }

void KWPublicServiceAuthorizationViewController::onCanceled(ui::Button&) { finish(false); }

void KWPublicServiceAuthorizationViewController::finish(bool agreed) {
    // A second press while the page goes away must not answer twice.
    if (!completion) return;
    auto done = std::move(completion);
    // A moved-from std::function needn't be empty, so the check above relies on this assignment.
    completion = nullptr;
    // The lambda owns the callback, so the answer doesn't depend on the controller's member any
    // more.
    dismissViewController(true, [done = std::move(done), agreed] { done(agreed); });
}

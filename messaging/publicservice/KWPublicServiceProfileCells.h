// The rows of a public-service profile screen. Each lays itself out from its content
// (titles measured in 18 points within 115, values beside them from x 123) and sets
// its own frame height; the screen shows each at that height, 44 at least. Rows are
// made once per table build and never reused, so each installs its tap once.
//
//   KWPublicServiceProfilePlainCell   title and value (introduction, business scope)
//   KWPublicServiceProfileOwnerCell   title and value; a tap opens the owner's page
//   KWPublicServiceProfileTelCell     title and right-aligned number; a tap dials it
//   KWPublicServiceProfileUrlCell     title; a tap opens the page (message history)
//   KWPublicServiceProfileRcvdMsgCell title and a switch for new-message notices
//   KWPublicServiceProfileActionCell  one wide coloured button (follow, enter, unfollow)
//
// Owned by the profile screen's sections; delegates are held weakly. Main thread only;
// the switch's answers come back through the main queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

class KWPublicServiceProfileViewUrlDelegate {
public:
    virtual ~KWPublicServiceProfileViewUrlDelegate() = default;
    virtual void gotoUrl(const std::string& url) = 0;
};

class KWPublicServiceProfileActionDelegate {
public:
    virtual ~KWPublicServiceProfileActionDelegate() = default;
    virtual void onAction() = 0;
};

// What every row shares: the subtitle-style cell made at the screen's width.
class KWPublicServiceProfileCell : public ui::TableViewCell {
public:
    KWPublicServiceProfileCell();
    virtual void updateFrame() = 0;
    // Draws the light rule along the bottom edge (rows with text and a value).
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    static std::shared_ptr<ui::Label> titleLabel();
    static std::shared_ptr<ui::Label> valueLabel(gfx::TextAlignment alignment);
    void setHeight(double h);
    bool drawsRule_ = true;
};

// A row with a title and a grey value beside it.
class KWPublicServiceProfileValueCell : public KWPublicServiceProfileCell {
public:
    std::shared_ptr<ui::Label> title, content;

protected:
    explicit KWPublicServiceProfileValueCell(gfx::TextAlignment valueAlignment);
    void setTexts(const std::optional<std::string>& title, const std::optional<std::string>& content);
};

class KWPublicServiceProfilePlainCell : public KWPublicServiceProfileValueCell {
public:
    KWPublicServiceProfilePlainCell();
    std::string className() const override { return "KWPublicServiceProfilePlainCell"; }
    void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& content);
    void updateFrame() override;

protected:
    // The value's measuring font: 14 points here, the subheadline style for the owner.
    virtual gfx::Font measureFont() const { return gfx::Font::systemFont(14); }
};

class KWPublicServiceProfileOwnerCell : public KWPublicServiceProfilePlainCell {
public:
    KWPublicServiceProfileOwnerCell();
    std::string className() const override { return "KWPublicServiceProfileOwnerCell"; }
    void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& content,
                  const std::optional<std::string>& url, std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> delegate);
    void onTaped();
    std::optional<std::string> urlString;
    std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> delegate;

protected:
    gfx::Font measureFont() const override { return gfx::Font::preferred(gfx::TextStyle::Subheadline); }
};

class KWPublicServiceProfileTelCell : public KWPublicServiceProfileValueCell {
public:
    KWPublicServiceProfileTelCell();
    std::string className() const override { return "KWPublicServiceProfileTelCell"; }
    void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& number);
    void updateFrame() override;
    void onTel();
};

class KWPublicServiceProfileUrlCell : public KWPublicServiceProfileCell {
public:
    KWPublicServiceProfileUrlCell();
    std::string className() const override { return "KWPublicServiceProfileUrlCell"; }
    void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& url,
                  std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> delegate);
    void updateFrame() override;
    void onTaped();
    std::shared_ptr<ui::Label> title;
    std::optional<std::string> urlString;
    std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> delegate;
};

class KWPublicServiceProfileRcvdMsgCell : public KWPublicServiceProfileCell {
public:
    KWPublicServiceProfileRcvdMsgCell();
    std::string className() const override { return "KWPublicServiceProfileRcvdMsgCell"; }
    void setTitleText(const std::optional<std::string>& text);
    void setOn(bool on) { switcher->setOn(on); }
    void updateFrame() override;
    // Blocks the account's notices when switched off; the switch stays where the user
    // put it whatever the answer.
    void switchAction();
    std::shared_ptr<KWPublicServiceProfile> serviceProfile;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Switch> switcher;
};

class KWPublicServiceProfileActionCell : public KWPublicServiceProfileCell {
public:
    KWPublicServiceProfileActionCell();
    std::string className() const override { return "KWPublicServiceProfileActionCell"; }
    void setTitleText(const std::string& title, const gfx::Color& background);
    void updateFrame() override;
    void onButtonPushDown();
    std::function<void()> onClickEvent;
    std::shared_ptr<ui::Button> button;
};

// KWEmojiBoardView: the paged emoji board under the chat input bar: the emoji of
// "Emoji.plist" in a grid of 44-point cells, three rows and as many columns as fit
// (one fewer when less than 12 points would be left), each page ending in a delete
// key; page dots below and a Send button at the bottom right. Pages are made two at a
// time, at creation and at each drag, so a long list costs little to open.
//
// KWEmojiPageControl: its page dots, drawn with the board's two dot pictures.
//
// Owned by the chat screen's view; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class KWEmojiBoardView;

// Both optional.
class KWEmojiViewDelegate {
public:
    virtual ~KWEmojiViewDelegate() = default;
    // The emoji tapped, or nothing for the delete key.
    virtual void didTouchEmojiView(KWEmojiBoardView&, const std::optional<std::string>& /*emoji*/) {}
    virtual void didSendButtonEvent(KWEmojiBoardView&, ui::Button& /*sendButton*/) {}
};

class KWEmojiPageControl : public ui::PageControl {
public:
    KWEmojiPageControl();
    std::string className() const override { return "KWEmojiPageControl"; }
};

class KWEmojiBoardView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kSpan = 44;
    static constexpr int kRows = 3;

    // The emoji come from "Emoji.plist" of the resources unless given.
    static std::shared_ptr<KWEmojiBoardView> create(const gfx::Rect& frame,
                                                    std::optional<std::vector<std::string>> emoji = std::nullopt);
    explicit KWEmojiBoardView(const gfx::Rect& frame);
    std::string className() const override { return "KWEmojiBoardView"; }

    void setDelegate(std::weak_ptr<KWEmojiViewDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::string>& faceEmojiArray() const { return emoji_; }
    int emojiColumn() const { return columns_; }
    int emojiMaxCountPerPage() const { return perPage_; }
    int emojiMariginHorizontalMin() const { return margin_; }
    int emojiTotalPage() const { return pages_; }
    int emojiLoadedPage() const { return loadedPage_; }
    const std::shared_ptr<ui::ScrollView>& emojiBackgroundView() const { return scroll_; }
    const std::shared_ptr<KWEmojiPageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::Button>& sendButton() const { return send_; }
    // The emoji and delete buttons made so far, in the order they were made.
    const std::vector<std::shared_ptr<ui::Button>>& emojiButtons() const { return buttons_; }

    void generateDefaultLayoutParameters();
    void loadEmojiViewPartly();
    void pageTurn();

    void scrollViewDidScroll(ui::ScrollView&) override { showPagesInView(); }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { loadEmojiViewPartly(); }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

private:
    void build(std::vector<std::string> emoji);
    void emojiBtnHandle(const std::optional<std::string>& emoji);
    // Hides the buttons of the pages scrolled out of view, which a frame would draw
    // only to have them clipped, and shows those of the pages in view.
    void showPagesInView();

    std::weak_ptr<KWEmojiViewDelegate> delegate_;
    std::vector<std::string> emoji_;
    int columns_ = 0, perPage_ = 0, margin_ = 0, pages_ = 0, loadedPage_ = 0;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<KWEmojiPageControl> pageControl_;
    std::shared_ptr<ui::Button> send_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::vector<int> buttonPages_;  // the page of each of buttons_
};

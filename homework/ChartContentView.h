// ChartContentView: the bubble of an answer item row: a stretchable background
// image, the text label, the media image view (picture, video thumbnail or voice
// symbol), an activity indicator while a media file is missing, and the voice
// duration label. A tap is reported once and swallows further taps for 0.3 s; a
// long press is reported at each of its events.
//
// Owned by its ChartCell; main thread only; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "homework/ChartMessage.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class ChartContentView;

class ChartContentViewDelegate {
public:
    virtual ~ChartContentViewDelegate() = default;
    virtual void chartContentViewLongPress(ChartContentView& view, const std::string& content) = 0;
    virtual void chartContentViewTapPress(ChartContentView& view, const std::string& content) = 0;
};

class ChartContentView : public ui::View {
public:
    static constexpr int kMediaTag = 105;

    // Builds the parts and its two recognisers; use create() so they can reach it.
    static std::shared_ptr<ChartContentView> create(const gfx::Rect& frame);
    explicit ChartContentView(const gfx::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "ChartContentView"; }

    void setFrame(const gfx::Rect& frame) override;
    void longTap(ui::GestureRecognizer& recognizer);
    void tapPress();

    void setDelegate(std::weak_ptr<ChartContentViewDelegate> delegate) { delegate_ = std::move(delegate); }
    ChartMessage chartMessage;

    std::shared_ptr<ui::ImageView> backImageView, mediaImageView;
    std::shared_ptr<ui::Label> contentLabel, audioDurationTimeLabel;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView;

private:
    std::weak_ptr<ChartContentViewDelegate> delegate_;
};

}  // namespace homework

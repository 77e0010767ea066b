// QuestionView: one homework question page: its TitleView header, a web view for the
// question page and a framed box listing the homework's attachments (from the
// package's "resourceList"), each row with the icon of its suffix. Tapping a row
// flashes it and tells the delegate the row's index in "resourceList".
//
// Owned by whichever screen shows it; the delegate is held weakly and told without
// being asked first. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "homework/LimiteView.h"
#include "homework/StuAsmMode.h"
#include "homework/TitleView.h"
#include "platform/base/JsonFwd.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"

namespace homework {

class QuestionViewDelegate {
public:
    virtual ~QuestionViewDelegate() = default;
    virtual void resourceItemTap(long index) = 0;
};

class QuestionView : public ui::View, public web::WebViewDelegate {
public:
    static constexpr double kBoxTitleHeight = 40;
    static constexpr double kRowHeight = 30;

    // The header filled from the record, the web view and the box of the package's
    // attachments.
    static std::shared_ptr<QuestionView> create(const gfx::Rect& frame, const StuAsmMode& record,
                                                const base::Json& package);
    QuestionView(const gfx::Rect& frame, const StuAsmMode& record);
    std::string className() const override { return "QuestionView"; }

    void setDelegate(std::weak_ptr<QuestionViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Shows a local question page.
    void loadHtml(const std::string& path);
    // The time block a showing screen places on the page (none is made here), and
    // the running timer text it is fed; without a block the text goes nowhere.
    void setLimiteView(std::shared_ptr<LimiteView> view);
    void setLimiteTime(const std::string& text);
    void resourceTap(ui::View& row);

    const std::shared_ptr<TitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<web::WebView>& contentWebView() const { return contentWebView_; }
    const std::shared_ptr<ui::View>& resourceView() const { return resourceView_; }
    const std::string& assignementId() const { return assignementId_; }
    const std::shared_ptr<LimiteView>& limiteView() const { return limiteView_; }

private:
    void addResourceView(const base::Json& package);
    std::shared_ptr<ui::View> createResourceTitleView(const gfx::Rect& frame, long count);
    std::shared_ptr<ui::View> createResourceItem(const base::Json& resource, const gfx::Rect& frame);
    std::shared_ptr<ui::View> resourceItem(const std::string& type, const std::string& image, const std::string& name,
                                           const gfx::Rect& frame);

    std::weak_ptr<QuestionViewDelegate> delegate_;
    std::shared_ptr<TitleView> titleView_;
    std::shared_ptr<web::WebView> contentWebView_;
    std::shared_ptr<ui::View> resourceView_;
    std::shared_ptr<LimiteView> limiteView_;
    std::string assignementId_;
};

}  // namespace homework

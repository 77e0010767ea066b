// CamListView: a pop-up list of the class context's cameras ("请选择"): a tap on a
// row reports that camera to the delegate and closes the pop-up (shrinking it first);
// a tap on the grey area around the panel closes it without a choice.
// Owned by its superview; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/CamMode.h"
#include "frame/Session.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace frame {

class ChoseCamDelegate {
public:
    virtual ~ChoseCamDelegate() = default;
    virtual void ChoseCam(const CamMode& camera) = 0;
};

class CamListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static std::shared_ptr<CamListView> make(const gfx::Rect& frame, std::weak_ptr<ChoseCamDelegate> delegate);
    explicit CamListView(const gfx::Rect& frame);
    std::string className() const override { return "CamListView"; }

    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(cameras_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    void removeSelf();
    // Closes as a tap on the dimmed area does.
    bool closeOverlay() override {
        removeSelf();
        return true;
    }
    // "摄像机<id>(<class or school>)"
    static std::string rowText(const CamMode& camera);

    const gfx::Rect& cframe() const { return cframe_; }
    const std::shared_ptr<ui::TableView>& CLTableView() const { return table_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }

private:
    // The session it was made in: the class context it reads is that session's.
    frame::HeldSession session_{frame::Session::current()};
    std::weak_ptr<ChoseCamDelegate> delegate_;
    gfx::Rect cframe_;
    std::vector<CamMode> cameras_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Control> backdrop_;
};

}  // namespace frame

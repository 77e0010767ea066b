// ManageClassView: the pop-up class picker laid over the home screen: a dimmed
// background, a rounded panel headed "请选择" and one row per class. Choosing a row
// reports the class to the delegate and closes the picker; until a class has ever
// been chosen on this device a picker with classes in it cannot be closed otherwise
// (one without any always can).
//
// Made with create() (the view is its table's data source and delegate, which the
// table holds weakly). Holds the delegate weakly. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "frame/ClassModel.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace frame {

class ManageClassViewDelegate {
public:
    virtual ~ManageClassViewDelegate() = default;
    virtual void ChoseClass(const ClassModel& model) = 0;
};

class ManageClassView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using DataArray = std::shared_ptr<const std::vector<ClassModel>>;

    static std::shared_ptr<ManageClassView> create(const gfx::Rect& frame,
                                                   std::weak_ptr<ManageClassViewDelegate> delegate, DataArray data);
    explicit ManageClassView(const gfx::Rect& frame);
    std::string className() const override { return "ManageClassView"; }

    // The classes it offers now (a list that came while it was open).
    void setData(DataArray data);
    // Closes the picker (shrinking it away) when a class was chosen before or there is
    // none to choose.
    void removeSelf();
    bool closable() const;
    // Closes as a tap on the dimmed area does (which it refuses while it waits for a
    // choice; what lies under it is not reached meanwhile).
    bool closeOverlay() override {
        removeSelf();
        return true;
    }

    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    const std::shared_ptr<ui::TableView>& table() const { return table_; }
    const std::shared_ptr<ui::Control>& dimming() const { return dimming_; }

private:
    std::weak_ptr<ManageClassViewDelegate> delegate_;
    DataArray data_;
    std::shared_ptr<ui::Control> dimming_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace frame

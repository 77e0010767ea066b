// ChoseAgeView: the pop-up list of age bands: a dimmed cover, a rounded panel with
// the header "请选择" and one row per text. Choosing a row reports its text to the
// delegate (held weakly) and closes the pop-up; a tap on the dimmed area only
// closes it. Closing shrinks it for 0.2 s, then takes it off the screen. Owned by
// the view it is added to; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace library {

class ChoseAgeDelegate {
public:
    virtual ~ChoseAgeDelegate() = default;
    virtual void ChoseAge(const std::string& band) = 0;
};

class ChoseAgeView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    ChoseAgeView(const gfx::Rect& frame, std::weak_ptr<ChoseAgeDelegate> delegate, std::vector<std::string> texts);
    std::string className() const override { return "ChoseAgeView"; }
    // Builds the parts; call once the view is owned by a shared_ptr (the list
    // holds it as data source).
    static std::shared_ptr<ChoseAgeView> make(const gfx::Rect& frame, std::weak_ptr<ChoseAgeDelegate> delegate,
                                              std::vector<std::string> texts);
    void removeSelf();
    // Closes as a tap on the dimmed area does.
    bool closeOverlay() override {
        removeSelf();
        return true;
    }

    const gfx::Rect& cframe() const { return cframe_; }
    const std::shared_ptr<ui::TableView>& CATableView() const { return table_; }
    const std::vector<std::string>& CADataSource() const { return texts_; }

    long numberOfRowsInSection(ui::TableView&, long) override { return long(texts_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    void build();

    gfx::Rect cframe_;
    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> texts_;
    std::weak_ptr<ChoseAgeDelegate> delegate_;
    bool closing_ = false;
};

}  // namespace library

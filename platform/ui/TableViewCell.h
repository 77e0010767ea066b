// TableViewCell: one row's view in a table. Content goes into contentView; the
// standard styles provide a text label, a detail label (value-1: on the right;
// subtitle: below) and an image view at the left, laid out by the cell. An
// accessory (disclosure chevron, checkmark, or a custom view) sits at the right.
//
// Row editing: in a table whose data source lets the row be edited, a drag to the
// left slides the content view (and the accessory) aside and shows the red delete
// button at the right edge; the table drives it (TableView.h).
//
// Cells are made by the data source (usually through TableView::dequeueReusableCell)
// and owned by the table while shown, or by its reuse pool; prepareForReuse runs
// each time a pooled cell is handed out again. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Button;
class GestureRecognizerDelegate;
class Label;
class ImageView;
class PanGestureRecognizer;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
    ~TableViewCell() override;
    std::string className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    // Called when the table hands the cell out again; the default clears the
    // selection and highlight. Subclasses reset their own state too.
    virtual void prepareForReuse();

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use; the detail label is null in the default style.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    const gfx::EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const gfx::EdgeInsets& e);
    const gfx::EdgeInsets& layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(const gfx::EdgeInsets& e) { layoutMargins_ = e; }
    double indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(double l) {
        indentationLevel_ = l;
        setNeedsLayout();
    }

    bool isSelected() const { return selected_; }
    // Overridable: the table calls it when the row's selection changes.
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // The table showing the cell, while it shows it.
    TableView* tableView() const { return tableView_; }

    // How far the content is slid left to show the delete button (0 or less).
    double editingOffset() const { return editingOffset_; }
    // The delete button, once a drag has first shown it.
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return deleteButton_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

private:
    friend class TableView;
    // Set by the table: whether and where the separator line is drawn.
    void setSeparator(bool visible, const gfx::EdgeInsets& inset, const gfx::Color& color);
    // Set by the table: the slide of the content, making the delete button (titled
    // TableView::kDeleteButtonTitle) when it is first needed.
    void setEditingOffset(double offset);

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> builtInAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> backgroundView_, selectedBackgroundView_;
    std::shared_ptr<View> separatorView_;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    bool separatorInsetSet_ = false;
    gfx::EdgeInsets layoutMargins_{8, 15, 8, 15};
    double indentationLevel_ = 0;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    TableView* tableView_ = nullptr;
    double editingOffset_ = 0;
    std::shared_ptr<Button> deleteButton_;
    // The drag that shows the delete button, installed by a table whose rows can be
    // edited; its gate asks the table whether a drag may begin.
    std::shared_ptr<PanGestureRecognizer> swipe_;
    std::shared_ptr<GestureRecognizerDelegate> swipeGate_;
};

}  // namespace ui

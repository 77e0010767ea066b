/*
 * Arranges and paints one table row and turns touches on it into selection. Setters store state
 * and ask for a layout or a redraw; layoutSubviews then gives the subviews their frames from the
 * bounds, style, margins and editing offset, while draw fills the selection and paints a built-in
 * accessory on the cell itself, beneath its subviews. Labels, the image view and the delete button
 * are made when first needed. The chevron comes from a process-wide bitmap cache guarded by a
 * mutex, and is stroked directly when the cache cannot be used. Touch handlers ask the owning
 * table for the row's current path before acting.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/graphics/DevicePixels.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace ui {
namespace {

// Built-in accessories are anchored 15 in from the right edge. The checkmark reaches 13 further
// left, 28 in from the edge plus its round cap, so it stays inside this width and off the content.
constexpr double kAccessoryWidth = 33;  // chevron or checkmark area, margin included
const gfx::Color kSelectedBackground = gfx::Color::fromRGB(217, 217, 217);

// The tip lies 1 left of the anchor and the arms reach 7 left of it. Line cap and join are taken
// from the context, so both callers set them to round first; otherwise the cached and the stroked
// chevron would differ.
void strokeDisclosure(cairo_t* cr, double cx, double cy) {
    cairo_set_source_rgb(cr, 199 / 255.0, 199 / 255.0, 204 / 255.0);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, cx - 7, cy - 6.5);
    cairo_line_to(cr, cx - 1, cy);
    cairo_line_to(cr, cx - 7, cy + 6.5);
    cairo_stroke(cr);
}

// The disclosure chevron over an opaque background, drawn once per scale, background
// and surface format as device pixels around its anchor (cx, cy). Stroking it again
// on every row costs more than the rest of the row but its texts. Painted 1:1 where
// the anchor sits on a device pixel corner, under a clip of whole pixels, it gives
// the pixels the stroke would: the rasteriser shifts whole pixels exactly, and the
// box around the chevron is the background the row was just filled with.
bool paintCachedDisclosure(cairo_t* cr, double cx, double cy, const gfx::Color& background) {
    // Returning false means nothing was painted and the caller must stroke the chevron itself. A
    // translucent background cannot be used because the box holds background pixels too, which
    // would blend a second time over the row's own fill.
    if (background.isPattern() || background.alpha() < 1) return false;
    // The group target is the surface being drawn to at this moment, which is an intermediate one
    // if a group was pushed on the context.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    if (!gfx::scalesAndMoves(cr) || !gfx::onWholePixels(cr, gfx::Point{cx, cy}) || !gfx::clipIsWholePixels(cr))
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Bounds the memory of one entry: at scale 8 the box is 80 + 16 = 96 pixels wide and 160 high.
    if (m.xx > 8 || m.yy > 8) return false;
    // The anchor in device pixels, worked out while the row's matrix is still set; the painting
    // below replaces that matrix with the identity.
    double dx = cx, dy = cy;
    cairo_user_to_device(cr, &dx, &dy);
    // Room around the anchor: the chevron with its round caps lies within 8 points
    // left, 8.5 up and down and 1 right of it.
    const int left = int(std::ceil(10 * m.xx)), right = int(std::ceil(2 * m.xx));
    // At scale 2 this gives left 20, right 4 and up 20: a box of 24 by 40 pixels with the anchor
    // at (20, 20).
    const int up = int(std::ceil(10 * m.yy));
    using Key = std::tuple<int, double, double, double, double, double>;
    static std::mutex mutex;
    // Made with new and not deleted, so no destructor runs on the map when the process exits.
    static std::map<Key, cairo_surface_t*>* cache = new std::map<Key, cairo_surface_t*>();
    // Alpha is left out of the key because translucent backgrounds were turned away above.
    const Key key{format, m.xx, m.yy, background.r(), background.g(), background.b()};
    cairo_surface_t* box = nullptr;
    {
        std::lock_guard lock(mutex);
        auto it = cache->find(key);
        if (it == cache->end()) {
            // A full cache is emptied as a whole before the new entry goes in, so it holds at most
            // 32 boxes. A surface that another call is still painting survives through the
            // reference that call took.
            if (cache->size() >= 32) {
                for (auto& [k, s] : *cache) cairo_surface_destroy(s);
                cache->clear();
            }
            cairo_surface_t* s = cairo_image_surface_create(format, left + right, 2 * up);
            cairo_t* c = cairo_create(s);
            // The background is painted before the translation and scaling, so it covers the whole
            // box in plain pixels. After them, the origin (0, 0) is the anchor and the chevron is
            // stroked in the row's own units.
            background.setSource(c);
            cairo_paint(c);
            cairo_translate(c, left, up);
            cairo_scale(c, m.xx, m.yy);
            cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
            strokeDisclosure(c, 0, 0);
            cairo_destroy(c);
            // The cache keeps the reference that came with creating the surface, and gives it up
            // when it is emptied.
            it = cache->emplace(key, s).first;
        }
        // The extra reference is taken under the lock: once the lock is released, another thread
        // could empty the cache and free the surface before it is painted here.
        box = cairo_surface_reference(it->second);
    }
    cairo_save(cr);
    // With the identity matrix one box pixel covers one device pixel. Rounding the anchor removes
    // the tiny error the matrix multiplication can leave, which would otherwise make cairo
    // resample the box and blur it.
    cairo_identity_matrix(cr);
    const double x = std::round(dx) - left, y = std::round(dy) - up;
    cairo_set_source_surface(cr, box, x, y);
    cairo_rectangle(cr, x, y, left + right, 2 * up);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(box);
    return true;
}

}  // namespace

// The base View is built before the members, so bounds() already has the initial size when
// contentView_ is made from it. The separator stays hidden until the table calls setSeparator, and
// takes no touches so that it does not get in the way of the row's.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 320, TableView::kDefaultRowHeight}),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(bounds())) {
    setBackgroundColor(gfx::Color::white());
    addSubview(contentView_);
    separatorView_ = std::make_shared<View>();
    separatorView_->setHidden(true);
    separatorView_->setUserInteractionEnabled(false);
    addSubview(separatorView_);
}

TableViewCell::~TableViewCell() = default;

// Sets the fields directly, so a subclass's setSelected and setHighlighted overrides are not run
// from here. Texts, image and accessory keep the values of the previous row, and whoever fills the
// cell must set or clear them. The delete button is kept for later use and hidden.
void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    editingOffset_ = 0;
    if (deleteButton_) deleteButton_->setHidden(true);
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditingOffset(double offset) {
    // The content slides to the left only, so a positive offset becomes 0, which is the closed
    // state.
    offset = std::min(0.0, offset);
    if (offset == editingOffset_) return;
    editingOffset_ = offset;
    if (!deleteButton_ && offset < 0) {
        deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
        deleteButton_->setBackgroundColor(gfx::Color::fromRGB(255, 59, 48));
        deleteButton_->setTitleColor(gfx::Color::white());
        deleteButton_->titleLabel().setFont(gfx::Font::systemFont(17));
        deleteButton_->setTitle(TableView::kDeleteButtonTitle);
        // The path is looked up when the button is tapped, not when it is made, because the cell
        // may show another row by then. A cell that is in no table, or has no path in it, does
        // nothing.
        deleteButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&) {
            auto path = tableView_ ? tableView_->indexPathForCell(*this) : std::nullopt;
            if (path) tableView_->commitDeleteOfRow(*path);
        });
        addSubview(deleteButton_);
    }
    if (deleteButton_) deleteButton_->setHidden(offset == 0);
    setNeedsLayout();
}

// The new label has no frame yet, so making it asks for a layout, and layoutSubviews places it by
// style. Its clear background lets the selection fill that draw paints on the cell show through.
std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(gfx::Font::systemFont(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        textLabel_->setBackgroundColor(gfx::Color::clear());
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setTextColor(gfx::Color::fromRGB(0, 122, 255));
            textLabel_->setTextAlignment(gfx::TextAlignment::Right);
        }
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Callers must be ready for null here: layoutSubviews has no place for a detail label in this
    // style.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setBackgroundColor(gfx::Color::clear());
        switch (style_) {
            case TableViewCellStyle::Value1:
                detailTextLabel_->setFont(gfx::Font::systemFont(17));
                detailTextLabel_->setTextColor(gfx::Color::fromRGB(142, 142, 147));
                detailTextLabel_->setTextAlignment(gfx::TextAlignment::Right);
                break;
            case TableViewCellStyle::Subtitle:
                detailTextLabel_->setFont(gfx::Font::systemFont(12));
                break;
            default:
                detailTextLabel_->setFont(gfx::Font::systemFont(15));
                break;
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // The old view leaves the cell before the new one comes in. Passing null just removes it, and
    // a built-in accessory type set earlier then shows again.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 puts it beneath the other subviews, including a selected background, which therefore
    // covers it while shown.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    if (selectedBackgroundView_) {
        // The cell may already be selected or highlighted when the view is set, so its visibility
        // is settled here instead of waiting for the next state change.
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
        // Just above the background view when there is one, else at the bottom; in both cases
        // below the content view.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    }
    setNeedsLayout();
}

void TableViewCell::setSeparatorInset(const gfx::EdgeInsets& e) {
    separatorInset_ = e;
    // From now on the cell's own inset wins, and setSeparator no longer replaces it with the
    // table's.
    separatorInsetSet_ = true;
    setNeedsLayout();
}

void TableViewCell::setSeparator(bool visible, const gfx::EdgeInsets& inset, const gfx::Color& color) {
    separatorView_->setHidden(!visible);
    separatorView_->setBackgroundColor(color);
    if (!separatorInsetSet_) separatorInset_ = inset;
    setNeedsLayout();
}

// The animation flag is ignored; the change shows at the next draw. The selected background stays
// visible while either flag is set, so clearing the selection during a touch does not hide it. The
// text label follows the selection alone, not the touch highlight.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    if (textLabel_) textLabel_->setHighlighted(selected_ && selectionStyle_ != TableViewCellSelectionStyle::None);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    gfx::Rect b = bounds();
    double accessory = 0;
    if (accessoryView_) {
        gfx::Size s = accessoryView_->frame().size;
        // A custom accessory keeps its own size and takes 15 more for the margin at its right: a
        // view 30 wide leaves the content 45 narrower.
        accessory = s.width + 15;
        accessoryView_->setFrame({b.maxX() - 15 - s.width, b.midY() - s.height / 2, s.width, s.height});
    } else if (accessoryType_ != TableViewCellAccessoryType::None) {
        accessory = kAccessoryWidth;
    }
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    // The content (and a custom accessory) slide left over the delete button's width;
    // the button comes in from the right edge, over whatever the cell draws there.
    contentView_->setFrame({b.origin.x + editingOffset_, b.origin.y, b.size.width - accessory, b.size.height});
    // The frame was set afresh from the bounds above, so the offset is added once per layout and
    // does not pile up.
    if (accessoryView_) accessoryView_->setFrame(accessoryView_->frame().offsetBy(editingOffset_, 0));
    if (deleteButton_) {
        // At offset 0 the button lies just outside the right edge; at -40 its first 40 points are
        // inside the cell.
        deleteButton_->setFrame({b.maxX() + editingOffset_, b.origin.y, TableView::kDeleteButtonWidth, b.size.height});
        bringSubviewToFront(deleteButton_.get());
    }
    // Half a point high at the bottom edge. Insets wider than the cell give a width of 0 instead
    // of a negative one. It does not move with the editing offset, and it is brought to the front
    // last so the delete button does not cover it.
    separatorView_->setFrame({separatorInset_.left, b.size.height - 0.5,
                              std::max(0.0, b.size.width - separatorInset_.left - separatorInset_.right), 0.5});
    bringSubviewToFront(separatorView_.get());

    gfx::Rect c = contentView_->bounds();
    double x = layoutMargins_.left + indentationLevel_ * 10;
    if (imageView_ && imageView_->image()) {
        // The image is shown at its natural size, and the texts start 15 after it. An image view
        // without an image gets an empty frame and does not push the texts along.
        gfx::Size s = imageView_->image()->size();
        imageView_->setFrame({x, c.midY() - s.height / 2, s.width, s.height});
        x += s.width + 15;
    } else if (imageView_) {
        imageView_->setFrame({x, c.midY(), 0, 0});
    }
    // The accessory's area already includes its margin, so the right margin counts only without
    // one. With margins of 15, no image and no indentation, a cell 320 wide has text from 15 to
    // 305; with a chevron it runs from 15 to 287.
    double right = c.maxX() - (accessory > 0 ? 0 : layoutMargins_.right);
    double width = std::max(0.0, right - x);
    bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame({x, c.origin.y, width, c.size.height});
            break;
        case TableViewCellStyle::Value1: {
            double detailWidth = 0;
            if (hasDetail) {
                // The detail text takes the width it needs, up to 60 percent of the row's, and the
                // main text gets the rest less a gap of 8. With 290 to share, a long detail gets
                // 174 and the main text 108.
                detailWidth = std::min(width * 0.6, detailTextLabel_->sizeThatFits({width, c.size.height}).width);
                detailTextLabel_->setFrame({right - detailWidth, c.origin.y, detailWidth, c.size.height});
            } else if (detailTextLabel_) {
                detailTextLabel_->setFrame({right, c.origin.y, 0, c.size.height});
            }
            if (textLabel_)
                textLabel_->setFrame(
                    {x, c.origin.y, std::max(0.0, width - detailWidth - (hasDetail ? 8 : 0)), c.size.height});
            break;
        }
        case TableViewCellStyle::Value2: {
            // A fixed label column lines up the details of neighbouring rows: of a width of 290,
            // the label takes 67, the gap 6 and the detail 217.
            double labelWidth = 67;
            if (textLabel_) textLabel_->setFrame({x, c.origin.y, labelWidth, c.size.height});
            if (detailTextLabel_)
                detailTextLabel_->setFrame(
                    {x + labelWidth + 6, c.origin.y, std::max(0.0, width - labelWidth - 6), c.size.height});
            break;
        }
        case TableViewCellStyle::Subtitle: {
            // The two lines are centred as one block. With heights of 20 and 14 in a row 60 high,
            // the text starts at 13 and the detail at 33. A missing line counts as 0, so the other
            // is centred alone.
            double th = textLabel_ ? textLabel_->sizeThatFits({width, c.size.height}).height : 0;
            double dh = hasDetail ? detailTextLabel_->sizeThatFits({width, c.size.height}).height : 0;
            double y = c.midY() - (th + dh) / 2;
            if (textLabel_) textLabel_->setFrame({x, y, width, th});
            if (detailTextLabel_) detailTextLabel_->setFrame({x, y + th, width, dh});
            break;
        }
    }
}

void TableViewCell::draw(cairo_t* cr, const gfx::Rect& rect) {
    View::draw(cr, rect);
    gfx::Rect b = bounds();
    // A selected background view replaces this fill, and selection style None turns it off even
    // while the row is touched.
    const bool selectionFilled =
        (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None && !selectedBackgroundView_;
    if (selectionFilled) {
        kSelectedBackground.setSource(cr);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    // A custom accessory is a subview and draws itself; it also takes precedence over the built-in
    // type.
    if (accessoryView_) return;
    double cx = b.maxX() - 15, cy = b.midY();
    // The background under the chevron: the selection's, else the cell's own (a subview
    // left out of that fill covers the chevron too, so what it hides does not matter).
    if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator && b.height() >= 20 && b.width() >= 30 &&
        cornerRadius() <= 0 &&
        paintCachedDisclosure(cr, cx, cy, selectionFilled ? kSelectedBackground : backgroundColor()))
        return;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (accessoryType_) {
        case TableViewCellAccessoryType::DisclosureIndicator:
            strokeDisclosure(cr, cx, cy);
            break;
        case TableViewCellAccessoryType::Checkmark:
            cairo_set_source_rgb(cr, 0, 122 / 255.0, 1);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, cx - 13, cy);
            cairo_line_to(cr, cx - 8, cy + 5);
            cairo_line_to(cr, cx, cy - 6);
            cairo_stroke(cr);
            break;
        case TableViewCellAccessoryType::DetailButton:
        case TableViewCellAccessoryType::DetailDisclosureButton:
            cairo_set_source_rgb(cr, 0, 122 / 255.0, 1);
            cairo_set_line_width(cr, 1);
            // The circle's centre is 10 left of the anchor and its radius is 10, so its right edge
            // touches the anchor. Each stroke clears the path, so the next shape starts without a
            // line joining it to the last.
            cairo_arc(cr, cx - 10, cy, 10, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, cx - 10, cy - 2);
            cairo_line_to(cr, cx - 10, cy + 5);
            cairo_stroke(cr);
            cairo_arc(cr, cx - 10, cy - 5, 1, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        case TableViewCellAccessoryType::None:
            break;
    }
    cairo_restore(cr);
}

void TableViewCell::touchesBegan(const TouchSet& touches) {
    auto path = tableView_ ? tableView_->indexPathForCell(*this) : std::nullopt;
    // Without a row, or in a table that allows no selection, the touch goes on to View's handling.
    // Otherwise the cell keeps it, and highlights unless the delegate refuses.
    if (!path || !tableView_->allowsSelection()) return View::touchesBegan(touches);
    auto d = tableView_->tableDelegate();
    if (!d || d->shouldHighlightRowAtIndexPath(*tableView_, *path)) setHighlighted(true, false);
}

void TableViewCell::touchesEnded(const TouchSet& touches) {
    auto path = tableView_ ? tableView_->indexPathForCell(*this) : std::nullopt;
    if (!path) return View::touchesEnded(touches);
    // The highlight goes before the selection starts, so the table's calls below find the cell in
    // its settled state. The path was copied first and stays valid if the table changes.
    setHighlighted(false, false);
    // The table may reload (and reuse this cell) from inside the selection calls.
    auto self = shared_from_this();
    tableView_->userSelectRow(*path);
}

void TableViewCell::touchesCancelled(const TouchSet& touches) {
    // A cancelled touch drops the highlight and selects nothing.
    setHighlighted(false, false);
    View::touchesCancelled(touches);
}

}  // namespace ui

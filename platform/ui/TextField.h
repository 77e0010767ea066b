// TextField: a one-line editable text control. It becomes first responder when
// tapped (or asked), which brings up the keyboard stand-in; text then arrives
// through insertText / deleteBackward (TestDriver::type), each change offered to the
// delegate first with the UTF-16 range it replaces and the text before the change.
// "\n" is the return key: it asks the delegate's shouldReturn and inserts nothing.
//
// Editing notifications ("TextFieldTextDidBeginEditingNotification",
// "TextFieldTextDidChangeNotification", "TextFieldTextDidEndEditingNotification",
// object = the field) and the editing control events are sent as on a phone.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInputBuffer.h"

namespace ui {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";

// Every method has the answer the platform uses when a delegate does not implement it.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // `range` is in UTF-16 units of the text before the change (field.text()).
    virtual bool shouldChangeCharacters(TextField&, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    TextField();
    explicit TextField(const gfx::Rect& frame);
    std::string className() const override { return "TextField"; }
    // The text as shown: bullets for secure entry, the placeholder when empty (and
    // nothing is being composed).
    std::string visibleText() const override;

    std::string text() const { return buffer_.utf8(); }
    const std::u16string& textUtf16() const { return buffer_.text(); }
    // Programmatic changes ask no delegate and post no change notification.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p);

    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    const gfx::Color& textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m);
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on);

    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode m);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode m);

    KeyboardType keyboardType() const override { return keyboardType_; }
    // A number pad, phone pad or decimal pad field takes only what its keys type
    // (acceptsCharacter): other characters typed or pasted are left out.
    void setKeyboardType(KeyboardType t);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool on) { autoReturn_ = on; }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
    std::shared_ptr<View> inputAccessoryView() const override { return accessory_; }

    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return buffer_.selection(); }
    void setSelectedRange(TextRange r);

    // Responder
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextInput() const override { return true; }
    // A password is typed key by key, never composed by an input method.
    TextEntry textEntry() const override;
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void editingKey(EditingKey key) override;
    std::string selectedText() const override;
    void selectAll() override;
    void setMarkedText(const std::string& utf8) override;
    const std::string& markedText() const override { return marked_; }
    bool hasText() const override { return !buffer_.text().empty(); }
    gfx::Rect caretRect() const override;

    // Geometry of the parts, in bounds coordinates.
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect clearButtonRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const;
    bool isClearButtonShown() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;
    void touchesEnded(const TouchSet& touches) override;
    // A tap on the field focuses it even under an ancestor's single-tap recogniser.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool shows(TextFieldViewMode m) const;
    // The line the text is drawn on, in bounds coordinates.
    gfx::Rect textLine() const;
    // The text as drawn (bullets for secure entry).
    std::string shownText() const;
    void deleteRange(TextRange range);
    void applyChange(TextRange range, const std::u16string& with);
    void post(const char* name);
    bool clearPressed();

    TextInputBuffer buffer_;
    std::string placeholder_;
    std::string marked_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false;
    bool secure_ = false;
    std::shared_ptr<View> leftView_, rightView_;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool autoReturn_ = false;
    std::shared_ptr<View> accessory_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
};

}  // namespace ui

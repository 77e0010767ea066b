// KWAttributedLabel: the kit's label for chat texts. With detection on it finds web
// links and phone numbers in its text (base::DataDetector), draws them in their style
// (a style table by match type, else its data source, else blue), works out which
// character lies under a point, and reports a tap on a link, on a number or elsewhere
// to its delegate. Detection and styling run when the text or a style changes, not at
// each layout; the character search lays the text out only when a tap arrives.
//
// The delegate is held weakly; each of its methods answers whether it is implemented
// (false: "not answered"), so callers can fall back. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/DataDetector.h"
#include "platform/graphics/AttributedString.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

class KWAttributedLabel;

// Styles of matches, by match type (32 links, 2048 phone numbers).
using KWTextStyleTable = std::map<uint64_t, gfx::TextAttributes>;

class KWAttributedDataSource {
public:
    virtual ~KWAttributedDataSource() = default;
    virtual std::optional<gfx::TextAttributes> attributeDictionaryForTextType(uint64_t type) = 0;
    virtual std::optional<gfx::TextAttributes> highlightedAttributeDictionaryForTextType(uint64_t type) = 0;
};

// Every method answers whether the delegate implements it.
class KWAttributedLabelDelegate {
public:
    virtual ~KWAttributedLabelDelegate() = default;
    virtual bool attributedLabelDidSelectLinkWithURL(KWAttributedLabel&, const std::string& /*url*/) { return false; }
    virtual bool attributedLabelDidSelectLinkWithPhoneNumber(KWAttributedLabel&, const std::string& /*number*/) {
        return false;
    }
    virtual bool attributedLabelDidTapLabel(KWAttributedLabel&, const std::string& /*text*/) { return false; }
};

// A tapped match: its type and its text as written.
struct KWAttributedLabelClickedTextInfo {
    uint64_t textCheckingType = 0;
    std::string text;
};

class KWAttributedLabel : public ui::Label {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    static constexpr uint64_t kDefaultTextCheckingTypes = base::kTextCheckingLinkAndPhone;  // 2080

    KWAttributedLabel();
    std::string className() const override { return "KWAttributedLabel"; }

    // With detection: keeps the text as originalString, finds and styles its matches
    // and installs a fresh tap recogniser of its own in place of the previous one.
    void setText(const std::string& text, bool dataDetectorEnabled = true);

    std::shared_ptr<KWAttributedDataSource> attributeDataSource;
    void setDelegate(std::weak_ptr<KWAttributedLabelDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KWAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
    const std::optional<KWTextStyleTable>& attributeDictionary() const { return styles_; }
    void setAttributeDictionary(std::optional<KWTextStyleTable> styles);
    void setHighlightedAttributeDictionary(std::optional<KWTextStyleTable> styles);
    void setAttributeDataSource(std::shared_ptr<KWAttributedDataSource> source);
    // 0 reads back as links and phone numbers.
    uint64_t textCheckingTypes() const { return types_ == 0 ? kDefaultTextCheckingTypes : types_; }
    void setTextCheckingTypes(uint64_t types);
    uint64_t currentTextCheckingType() const { return currentType_; }
    const std::vector<base::TextCheckingResult>& attributedStrings() const { return matches_; }
    const std::optional<std::string>& originalString() const { return original_; }
    bool dataDetectorEnabled() const { return detect_; }
    gfx::TextRange rangeOfTextHighlighted() const { return highlighted_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }

    // Rebuilds the matches and the styled text when something they depend on changed.
    void generateAttributed();
    std::optional<gfx::TextAttributes> attributeDictionaryForTextType(uint64_t type);
    std::optional<gfx::TextAttributes> highlightedAttributeDictionaryForTextType(uint64_t type);

    // In the label's coordinates.
    gfx::Rect textRect() const;
    size_t characterIndexAtPoint(gfx::Point p) const;
    const base::TextCheckingResult* linkAtCharacterIndex(size_t index) const;
    const base::TextCheckingResult* linkAtPoint(gfx::Point p) const;
    std::optional<KWAttributedLabelClickedTextInfo> textInfoAtPoint(gfx::Point p) const;
    gfx::TextRange textRangeAtPoint(gfx::Point p) const;
    void setTextHighlighted(bool highlighted, gfx::Point p);
    void handleTap(ui::GestureRecognizer& recognizer);

    void layoutSubviews() override;

private:
    void generateAttributedStrings();
    void generateAttributedString();

    std::optional<std::string> original_;
    bool detect_ = false;
    bool needGenerate_ = false;
    uint64_t types_ = 0;
    uint64_t currentType_ = 0;
    std::vector<base::TextCheckingResult> matches_;
    std::optional<KWTextStyleTable> styles_, highlightedStyles_;
    gfx::TextRange highlighted_;
    std::weak_ptr<KWAttributedLabelDelegate> delegate_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
};

// ConstraintLayout: the small constraint layout the application's screens use,
// written in the visual format language ("H:|-10-[_switchButton(30)]-10-[_recordButton]-10-|",
// "V:|[imageView(50)]-5-[label]|") plus edge equalities ("the digest's left edge
// equals the title's left edge", "the box's bottom lies 30 above the container's").
//
// It is not a general solver. Each format is one chain along one axis: edges "|",
// gaps "-N-", "-metric-", "-" (8 points) or none, and views "[name]" with an
// optional size "(N)", "(metric)", "(==N)", "(==metric)", "(>=N)", "(>=metric)" or
// "(==otherView)" (priorities "@N" are ignored). A chain pinned at both edges gives the
// remaining room to its last view without a size (the others take their natural
// size); with every size given, the sizes win over the far edge, as a phone breaks
// such a conflict. A chain pinned at one edge stacks from it. Edge equalities are applied after
// the chains. A view never constrained along an axis keeps its frame on that axis.
//
// A View holds its ConstraintLayout (View::constraints()) and applies it at each
// layout pass before layoutSubviews. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class View;

class ConstraintLayout {
public:
    enum class Attribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };
    using Views = std::map<std::string, std::shared_ptr<View>>;
    using Metrics = std::map<std::string, double>;

    // Adds one format's chain; false, adding nothing, when the format is not a
    // supported chain or names a view or metric that is not given.
    bool addVisualFormat(std::string_view format, const Metrics& metrics, const Views& views);
    // view.attribute = other.otherAttribute + constant; `other` null means the
    // container (its bounds).
    void addConstraint(const std::shared_ptr<View>& view, Attribute attribute, const std::shared_ptr<View>& other,
                       Attribute otherAttribute, double constant = 0);
    void removeAll();
    bool empty() const { return chains_.empty() && equalities_.empty(); }

    // Sets the frames of the constrained subviews of `container`.
    void apply(View& container) const;

private:
    struct Item {
        std::weak_ptr<View> view;
        std::optional<double> size;
        std::optional<double> minimum;
        std::weak_ptr<View> sameSizeAs;
        bool sameAsContainer = false;
    };
    struct Chain {
        bool vertical = false;
        std::optional<double> leading, trailing;  // gaps to the container's edges
        std::vector<Item> items;
        std::vector<double> gaps;  // between items (size items - 1)
    };
    struct Equality {
        std::weak_ptr<View> view, other;
        Attribute attribute, otherAttribute;
        double constant;
    };
    struct Spans;  // what apply learns of the views, axis by axis
    std::vector<Chain> chains_;
    std::vector<Equality> equalities_;
};

}  // namespace ui

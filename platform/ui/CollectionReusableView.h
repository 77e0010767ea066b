// CollectionReusableView: a view a collection view shows for an item or a
// supplementary element (header, footer) and hands out again from its reuse pool.
// Owned by the collection view while shown or pooled. Main thread only.
#pragma once

#include <string>

#include "platform/ui/View.h"

namespace ui {

class CollectionView;

class CollectionReusableView : public View {
public:
    CollectionReusableView() : View(gfx::Rect{0, 0, 50, 50}) {}
    explicit CollectionReusableView(const gfx::Rect& frame) : View(frame) {}
    std::string className() const override { return "CollectionReusableView"; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    // Called each time the view is handed out again.
    virtual void prepareForReuse() {}
    CollectionView* collectionView() const { return collectionView_; }

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    CollectionView* collectionView_ = nullptr;
};

}  // namespace ui

// CollectionViewController: a screen whose view is a collection view laid out by
// the given layout, with itself as data source and delegate (including the flow
// layout's questions). Subclasses override those calls. Shared like any
// controller; main thread only.
#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class CollectionViewController : public ViewController,
                                 public CollectionViewDataSource,
                                 public CollectionViewDelegateFlowLayout {
public:
    explicit CollectionViewController(std::shared_ptr<CollectionViewLayout> layout) : layout_(std::move(layout)) {}
    std::string className() const override { return "CollectionViewController"; }

    // Loads the view when needed.
    std::shared_ptr<CollectionView> collectionView();
    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }

    void loadView() override;

    long numberOfItemsInSection(CollectionView&, long) override { return 0; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& p) override {
        return cv.dequeueReusableCell("", p);
    }

private:
    std::shared_ptr<CollectionViewLayout> layout_;
};

}  // namespace ui

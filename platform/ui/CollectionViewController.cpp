/*
 * Builds a screen-sized collection view on demand and makes the controller its data source and
 * delegate.
 */
#include "platform/ui/CollectionViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

std::shared_ptr<CollectionView> CollectionViewController::collectionView() {
    return std::static_pointer_cast<CollectionView>(view());
}

void CollectionViewController::loadView() {
    auto cv = std::make_shared<CollectionView>(Screen::main().bounds(), layout_);
    cv->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Null unless a shared_ptr owns the controller; the view then gets neither role. The pointers
    // below share that ownership, so the view's weak references last as long as the controller.
    auto self = std::dynamic_pointer_cast<CollectionViewController>(weak_from_this().lock());
    if (self) {
        cv->setDataSource(
            std::shared_ptr<CollectionViewDataSource>(self, static_cast<CollectionViewDataSource*>(self.get())));
        cv->setDelegate(
            std::shared_ptr<CollectionViewDelegate>(self, static_cast<CollectionViewDelegate*>(self.get())));
    }
    setView(cv);
}

}  // namespace ui

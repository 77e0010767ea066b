/*
 * Gives the album picker one shared way to the photo library: first the groups, then the photos of
 * a chosen group. Results go to callbacks, and a refused access is shown to the user here, so
 * callers need no alert of their own.
 */
#include "messaging/chat/KWAssetHelper.h"

#include <mutex>

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Log.h"
#include "platform/ui/AlertView.h"

namespace {

// Guards the creation and replacement of gHelper, not the work done through the returned
// reference.
std::mutex gHelperMutex;
std::unique_ptr<KWAssetHelper> gHelper;

}  // namespace

KWAssetHelper::KWAssetHelper(std::shared_ptr<media::PhotoLibrary> library) : library_(std::move(library)) {}

KWAssetHelper& KWAssetHelper::shareAssetHelper() {
    std::lock_guard lock(gHelperMutex);
    if (!gHelper) gHelper = std::make_unique<KWAssetHelper>(media::PhotoLibrary::shared());
    return *gHelper;
}

// Destroys the current helper, so references obtained earlier must not be used afterwards. A null
// library clears it, and the next shareAssetHelper() builds one on the shared library again.
void KWAssetHelper::setLibraryForTesting(std::shared_ptr<media::PhotoLibrary> library) {
    std::lock_guard lock(gHelperMutex);
    gHelper = library ? std::make_unique<KWAssetHelper>(std::move(library)) : nullptr;
}

// On refusal only the log and the alert follow; the error handler does not call resultCompletion,
// so a caller must not wait for it.
void KWAssetHelper::getGroupsWithALAssetsGroupType(
    unsigned types, std::function<void(std::shared_ptr<media::AssetsGroup>)> resultCompletion) {
    library_->enumerateGroups(
        types,
        [resultCompletion](std::shared_ptr<media::AssetsGroup> group) {
            if (resultCompletion) resultCompletion(std::move(group));
        },
        [](const base::Error& error) {
            LOG_WARN("the photo library refused access: " + error.message);
            auto alert = std::make_shared<ui::AlertView>(
                KWKitUtility::localized("AccessRightTitle"), KWKitUtility::localized("PhotoAccessRight"),
                std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("Cancel"));
            alert->show();
        });
}

// Calls results once, before returning; for a null group it is not called at all. The photo filter
// stays set on the group object, which the album list shares.
void KWAssetHelper::getPhotosOfGroup(const std::shared_ptr<media::AssetsGroup>& group,
                                     std::function<void(std::vector<std::shared_ptr<media::Asset>>)> results) {
    if (!group) return;
    group->setAssetsFilter(media::AssetsFilter::AllPhotos);
    auto photos = group->assets();
    if (results) results(std::move(photos));
}

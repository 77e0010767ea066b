// ImageCache: loads images by address, keeping them in memory (a small
// least-recently-used set) and on disk (one file per address in its folder, named by
// the MD5 of the address, so an address never forms a path). A download goes to a
// private temporary file renamed into place only when complete; requests for an
// address already being fetched wait for that one fetch. Completions run on the main
// queue, never inside load(), with nullptr when the image cannot be had; a failure is
// not remembered, so the next load tries again.
//
// Files are read and decoded on a global queue, never on the main queue.
// shared() keeps its files under "<home>/Library/Caches/images" and uses the shared
// HTTP client; tests make their own. Main thread only. Destroying a cache drops the
// completions of its unfinished loads.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace net {
class HttpClient;
}  // namespace net

namespace ui {

class ImageCache {
public:
    using Completion = std::function<void(std::shared_ptr<gfx::Image>)>;

    static ImageCache& shared();
    // `client` must outlive the cache. An empty `folder` means "<home>/Library/Caches/
    // images" of the home in use at each load.
    ImageCache(std::filesystem::path folder, net::HttpClient& client, size_t memoryCapacity = 64);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    void load(const std::string& address, Completion completion);
    // The image when it is in memory now, else nullptr. Never touches the disk.
    std::shared_ptr<gfx::Image> cachedImage(const std::string& address);
    // Forgets the images held in memory; the files stay.
    void clearMemory();
    // Also forgets the loads under way, whose completions are then never called: for
    // tests that empty the main loop (and so drop deliveries) between cases.
    void reset();

    // The cache file's name for an address: 32 lower-case hex digits.
    static std::string fileNameFor(const std::string& address);
    std::filesystem::path fileFor(const std::string& address) const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ui

/*
 * Answers image requests from memory first, then disk, then the network. A load queues its
 * completion under its address, and the first one for that address posts a start to the main
 * queue. From there the image comes out of memory, is decoded from its file, or is downloaded into
 * that file and decoded. These routes meet in finish, which stores a good image and runs the
 * waiting completions. The queued steps hold weak pointers to the shared state, so work that
 * outlives the cache finds nothing to act on. The tables have no lock and rely on main-thread use.
 */
#include "platform/ui/ImageCache.h"

#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/AppHome.h"
#include "platform/base/Digest.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlBuilder.h"

namespace ui {

// Must be owned by a shared_ptr, because weak_from_this gives an empty pointer otherwise and the
// queued steps would do nothing.
class ImageCache::Impl : public std::enable_shared_from_this<Impl> {
public:
    // A capacity of 0 becomes 1; with 0, remember would evict the image it had just added.
    Impl(std::filesystem::path folder, net::HttpClient& client, size_t capacity)
        : folder_(std::move(folder)), client_(client), capacity_(capacity == 0 ? 1 : capacity) {}

    // A hit counts as a use, so cachedImage also protects an image from eviction.
    std::shared_ptr<gfx::Image> lookup(const std::string& address) {
        auto it = index_.find(address);
        if (it == index_.end()) return nullptr;
        // splice relinks the node without moving it in memory, so the iterator kept in index_
        // stays valid.
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void remember(const std::string& address, std::shared_ptr<gfx::Image> image) {
        // An address has one node at most. A second one would, when evicted, erase the index entry
        // of the first.
        if (auto it = index_.find(address); it != index_.end()) {
            it->second->second = std::move(image);
            order_.splice(order_.begin(), order_, it->second);
            return;
        }
        order_.emplace_front(address, std::move(image));
        index_[address] = order_.begin();
        while (order_.size() > capacity_) {
            // The key is read from the node, so the index entry goes before pop_back destroys it.
            // With capacity 2, adding A, B, C leaves C, B and drops A.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    // pending_ is left alone, so a load under way still completes and puts its image back in
    // memory.
    void clear() {
        index_.clear();
        order_.clear();
    }

    void forgetPending() { pending_.clear(); }

    void load(const std::string& address, Completion completion) {
        auto& waiting = pending_[address];
        waiting.push_back(std::move(completion));
        // Three loads in a row see sizes 1, 2 and 3, and only the first posts a start.
        if (waiting.size() > 1) return;  // a fetch of this address is already under way
        std::weak_ptr<Impl> weak = weak_from_this();
        // Posting, even for an image already in memory, is what keeps the completion from running
        // inside load().
        base::DispatchQueue::main()->async([weak, address] {
            if (auto self = weak.lock()) self->start(address);
        });
    }

    std::filesystem::path folder() const { return folder_.empty() ? base::AppHome::caches() / "images" : folder_; }

    std::filesystem::path fileFor(const std::string& address) const {
        return folder() / ImageCache::fileNameFor(address);
    }

private:
    void start(const std::string& address) {
        if (auto image = lookup(address)) return finish(address, image);
        const auto file = fileFor(address);
        if (!base::exists(file)) return fetch(address);
        decodeThen(file, [address, file](Impl& self, std::shared_ptr<gfx::Image> image) {
            if (image) return self.finish(address, image);
            (void)base::removeAll(file);  // unreadable: fetch it again
            self.fetch(address);
        });
    }

    void fetch(const std::string& address) {
        const auto file = fileFor(address);
        // The folder must exist before the download writes there. An empty address ends here
        // without a request.
        if (address.empty() || !base::makePrivateFolders(file.parent_path())) return finish(address, nullptr);
        std::weak_ptr<Impl> weak = weak_from_this();
        // Only the request uses the escaped form; the memory key, pending key and file name keep
        // the address as given.
        client_.download(
            net::UrlBuilder::escapeAddress(address), file, false, nullptr,
            [weak, address, file](const net::HttpResponse&) {
                auto self = weak.lock();
                if (!self) return;
                // Unlike the disk route in start, a bad body is not fetched again here, so a
                // server that keeps sending one cannot cause a loop.
                self->decodeThen(file, [address, file](Impl& me, std::shared_ptr<gfx::Image> image) {
                    if (!image) {
                        base::log(base::LogLevel::Warn, "image cache: reply is not an image");
                        (void)base::removeAll(file);
                    }
                    me.finish(address, image);
                });
            },
            [weak, address](const net::HttpError&) {
                // The address is not logged: it may carry a token.
                if (auto self = weak.lock()) self->finish(address, nullptr);
            });
    }

    // Reads and decodes on a global queue, so a large picture never holds up the
    // main thread, and continues on the main queue.
    void decodeThen(const std::filesystem::path& file, std::function<void(Impl&, std::shared_ptr<gfx::Image>)> then) {
        std::weak_ptr<Impl> weak = weak_from_this();
        base::DispatchQueue::global()->async([weak, file, then = std::move(then)]() mutable {
            // decode is static and touches no members, which lets it run off the main thread.
            auto image = decode(file);
            base::DispatchQueue::main()->async([weak, image, then = std::move(then)] {
                // The locked pointer keeps this object alive while `then` runs, even if a
                // completion destroys the cache.
                if (auto self = weak.lock()) then(*self, image);
            });
        });
    }

    static std::shared_ptr<gfx::Image> decode(const std::filesystem::path& file) {
        auto bytes = base::readFile(file);
        return bytes ? gfx::Image::fromData(*bytes) : nullptr;
    }

    void finish(const std::string& address, const std::shared_ptr<gfx::Image>& image) {
        // Stored before the completions run, so cachedImage already finds it from inside one.
        if (image) remember(address, image);
        // Taking the list out first lets a completion load the same address again: it starts a new
        // list instead of growing the one being walked.
        auto node = pending_.extract(address);
        if (node.empty()) return;
        for (auto& completion : node.mapped())
            if (completion) completion(image);
    }

    std::filesystem::path folder_;
    net::HttpClient& client_;
    size_t capacity_;
    std::list<std::pair<std::string, std::shared_ptr<gfx::Image>>> order_;  // most recent first
    // Points into order_; both must change together.
    std::unordered_map<std::string, decltype(order_)::iterator> index_;
    // An entry here means a load of that address is under way.
    std::unordered_map<std::string, std::vector<Completion>> pending_;
};

ImageCache& ImageCache::shared() {
    // Not deleted, so no destructor runs for it at exit.
    static ImageCache* cache = new ImageCache({}, net::HttpClient::shared());
    return *cache;
}

ImageCache::ImageCache(std::filesystem::path folder, net::HttpClient& client, size_t memoryCapacity)
    : impl_(std::make_shared<Impl>(std::move(folder), client, memoryCapacity)) {}

ImageCache::~ImageCache() = default;

void ImageCache::load(const std::string& address, Completion completion) {
    impl_->load(address, std::move(completion));
}

std::shared_ptr<gfx::Image> ImageCache::cachedImage(const std::string& address) { return impl_->lookup(address); }

void ImageCache::clearMemory() { impl_->clear(); }

void ImageCache::reset() {
    impl_->clear();
    impl_->forgetPending();
}

std::string ImageCache::fileNameFor(const std::string& address) { return base::md5Hex(address); }

std::filesystem::path ImageCache::fileFor(const std::string& address) const { return impl_->fileFor(address); }

}  // namespace ui

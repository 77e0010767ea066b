// The information caches and loaders: records are found by the id they were stored
// under, a miss asks the application and answers later, observers hear only their
// own answers, and a read from a cache's own queue is refused instead of hanging.
#include <gtest/gtest.h>

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/kit/KWGroupCache.h"
#include "messaging/kit/KWGroupLoader.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWUserInfoCache.h"
#include "messaging/kit/KWUserInfoLoader.h"

namespace {

class CacheUsers : public KWIMUserInfoDataSource {
public:
    // The id picks the outcome: "later" is parked in pending, "nobody" is answered with null, and
    // any other id gets a record before this call returns, so "u2" comes back named "name-u2".
    // Answering inside the call lets a test see results before pump().
    void getUserInfoWithUserId(const std::string& id, std::function<void(std::shared_ptr<KWUserInfo>)> done) override {
        asked.push_back(id);
        if (id == "later") {
            pending = done;
            return;
        }
        done(id == "nobody" ? nullptr : std::make_shared<KWUserInfo>(id, "name-" + id, std::nullopt));
    }
    std::vector<std::string> asked;
    // Holds one callback only, so a second ask for "later" replaces the first. It is empty until
    // then and may be called only after such an ask.
    std::function<void(std::shared_ptr<KWUserInfo>)> pending;
};

class Groups : public KWIMGroupInfoDataSource {
public:
    void getGroupInfoWithGroupId(const std::string& id, std::function<void(std::shared_ptr<KWGroup>)> done) override {
        asked.push_back(id);
        done(id == "none" ? nullptr : std::make_shared<KWGroup>(KWGroup{id, "group-" + id, std::nullopt}));
    }
    std::vector<std::string> asked;
};

struct UserObserver : KWUserInfoLoaderObserver {
    void userInfoDidLoad(std::shared_ptr<KWUserInfo> u) override { loaded.push_back(u->name()); }
    void userInfoFailToLoad(std::shared_ptr<KWUserInfo> u) override { failed.push_back(u->userId.value_or("")); }
    std::vector<std::string> loaded, failed;
};

// Leaves userInfoDidLoad to the base class, so a successful load must pass through an observer
// that listens for failures alone.
struct FailureOnly : KWUserInfoLoaderObserver {
    void userInfoFailToLoad(std::shared_ptr<KWUserInfo> u) override { failed.push_back(u->userId.value_or("")); }
    std::vector<std::string> failed;
};

struct GroupObserver : KWGroupLoaderObserver {
    void groupDidLoad(std::shared_ptr<KWGroup> g) override { loaded.push_back(g->groupName.value_or("")); }
    void groupFailToLoad(std::shared_ptr<KWGroup> g) override { failed.push_back(g->groupId.value_or("")); }
    std::vector<std::string> loaded, failed;
};

class KWInfoCachesTest : public ClientFixture {
public:
    // The caches are shared by the whole process, so they are cleared here: a record left by an
    // earlier test would turn an expected miss into a hit.
    void SetUp() override {
        ClientFixture::SetUp();
        kit_ = std::make_shared<KWIM>();
        KWIM::setShared(kit_);
        kit_->setUserInfoDataSource(users_);
        kit_->setGroupInfoDataSource(groups_);
        kit_->clearUserInfoCache();
        kit_->clearGroupInfoCache();
    }
    void TearDown() override {
        KWIM::setShared(nullptr);
        ClientFixture::TearDown();
    }
    std::shared_ptr<KWIM> kit_;
    std::shared_ptr<CacheUsers> users_ = std::make_shared<CacheUsers>();
    std::shared_ptr<Groups> groups_ = std::make_shared<Groups>();
};

TEST_F(KWInfoCachesTest, RecordsAreKeptUnderTheirStoredIdAndAMissAnswersOnTheNextRead) {
    auto& cache = KWUserInfoCache::sharedCache();
    // The record's own id is "other" but it is stored under "t1". Reading both ids below shows
    // that the storing id alone decides where it is found.
    kit_->refreshUserInfoCache(KWUserInfo("other", "王老师", std::nullopt), "t1");
    pump();
    ASSERT_TRUE(cache.fetchUserInfo(std::string("t1")));
    EXPECT_EQ(cache.fetchUserInfo(std::string("t1"))->name(), "王老师");
    EXPECT_FALSE(cache.fetchUserInfo(std::string("other")));

    // The source answers inside this call, yet the read still returns nothing; only after pump()
    // does the same read give "name-u2".
    EXPECT_FALSE(cache.fetchUserInfo(std::string("u2"))) << "the answer is queued behind the read";
    pump();
    ASSERT_TRUE(cache.fetchUserInfo(std::string("u2")));
    EXPECT_EQ(cache.fetchUserInfo(std::string("u2"))->name(), "name-u2");

    kit_->clearUserInfoCache();
    // No pump() comes between the clear and this read, so the record must already be gone for the
    // next caller.
    EXPECT_FALSE(cache.cachedUserInfo("t1"));
}

TEST_F(KWInfoCachesTest, AReadFromACachesOwnQueueIsRefusedNotHung) {
    kit_->refreshUserInfoCache(KWUserInfo("u1", "a", std::nullopt), "u1");
    kit_->refreshGroupInfoCache(KWGroup{"g1", "b", std::nullopt}, "g1");
    pump();
    bool userRan = false, groupRan = false;
    // Both start as non-null objects, so a null afterwards proves that the read returned null and
    // not merely that the block never ran.
    std::shared_ptr<KWUserInfo> user = std::make_shared<KWUserInfo>();
    std::shared_ptr<KWGroup> group = std::make_shared<KWGroup>();
    // The blocks capture locals by reference, so they have to run before the test returns; pump()
    // runs them and the two flags confirm it.
    KWUserInfoCache::sharedCache().queue()->async([&] {
        user = KWUserInfoCache::sharedCache().fetchUserInfo(std::string("u1"));
        userRan = true;
    });
    KWGroupCache::shareInstace().queue()->async([&] {
        group = KWGroupCache::shareInstace().getGroupByGroupId(std::string("g1"));
        groupRan = true;
    });
    pump();
    EXPECT_TRUE(userRan && groupRan);
    EXPECT_FALSE(user);
    EXPECT_FALSE(group);
    // The same id is found from here, so the null above came from the queue the read was made on
    // and not from a lost record.
    EXPECT_TRUE(KWGroupCache::shareInstace().getGroupByGroupId(std::string("g1"))) << "from elsewhere it answers";
}

TEST_F(KWInfoCachesTest, LoadersTellEachObserverItsOwnAnswerUntilItLeaves) {
    auto& loader = KWUserInfoLoader::sharedUserInfoLoader();
    // The observers live on this stack and are handed over by address. Each is removed before the
    // test ends, or the loader could call an object that no longer exists.
    UserObserver a, b;
    FailureOnly onlyFailures;
    // False means not cached yet, but the name has already reached the observer, because the
    // source answered within the call.
    EXPECT_FALSE(loader.loadUserInfo(std::string("u1"), &a));
    EXPECT_EQ(users_->asked, (std::vector<std::string>{"u1", "u1"})) << "the cache read and the loader both ask";
    EXPECT_EQ(a.loaded, std::vector<std::string>{"name-u1"});
    pump();
    // True means the record is cached and the observer is not called, so a caller must act on the
    // return value instead of waiting for an answer.
    EXPECT_TRUE(loader.loadUserInfo(std::string("u1"), &b)) << "cached now";
    EXPECT_TRUE(b.loaded.empty());

    loader.loadUserInfo(std::string("nobody"), &b);
    loader.loadUserInfo(std::string("u3"), &onlyFailures);
    // Asks for "nobody" again while b is still registered. If answers leaked between observers,
    // b.failed would hold two entries below instead of one.
    loader.loadUserInfo(std::string("nobody"), &onlyFailures);
    EXPECT_EQ(b.failed, std::vector<std::string>{"nobody"});
    EXPECT_EQ(a.failed, std::vector<std::string>{}) << "another observer's answer";
    EXPECT_EQ(onlyFailures.failed, std::vector<std::string>{"nobody"});

    loader.loadUserInfo(std::string("later"), &a);
    loader.removeObserver(&a);
    // Delivers the parked answer after the observer has left; a.loaded must still hold just
    // "name-u1".
    users_->pending(std::make_shared<KWUserInfo>("later", "x", std::nullopt));
    EXPECT_EQ(a.loaded.size(), 1u) << "removed before the answer came";
    loader.removeObserver(&b);
    loader.removeObserver(&onlyFailures);

    auto& groups = KWGroupLoader::shareInstance();
    GroupObserver g;
    EXPECT_FALSE(groups.loadGroupByGroupId(std::string("g1"), &g));
    groups.loadGroupByGroupId(std::string("none"), &g);
    EXPECT_EQ(groups_->asked, (std::vector<std::string>{"g1", "none"})) << "a group miss asks once";
    EXPECT_EQ(g.loaded, std::vector<std::string>{"group-g1"});
    EXPECT_EQ(g.failed, std::vector<std::string>{"none"});
    // The group was already reported to its observer, but the next load is expected to find it
    // cached only once the queued work has run.
    pump();
    EXPECT_TRUE(groups.loadGroupByGroupId(std::string("g1"), &g));
    groups.removeObserver(&g);
}

}  // namespace

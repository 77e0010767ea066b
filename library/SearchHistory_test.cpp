/*
 * Checks the ordering rules and the storage separately. The first test runs added() over a table
 * of lists before and after, with no files involved. The second signs users in and out over a
 * temporary folder, and its steps depend on their order, since each reads what earlier ones
 * stored.
 */
#include "library/SearchHistory.h"

#include <gtest/gtest.h>

#include "frame/Helper.h"
#include "platform/base/AppHome.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace library {
namespace {

using History = std::vector<std::string>;

TEST(SearchHistory, AddingFollowsTheCapOrderAndExactTextRules) {
    // Holds exactly kCapacity entries, so the cases that start from it take the full-list branch;
    // a change of the capacity needs a change here.
    const History full = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
    struct Case {
        const char* name;
        History before;
        std::string query;
        History after;
    };
    const Case cases[] = {
        {"first query", {}, "儿歌", {"儿歌"}},
        {"empty query ignored", {"a"}, "", {"a"}},
        {"newest first", {"a", "b"}, "c", {"c", "a", "b"}},
        {"repeat moves to the front", {"a", "b", "c"}, "c", {"c", "a", "b"}},
        {"same query twice keeps one", {"a"}, "a", {"a"}},
        {"trailing space is another query", {"a"}, "a ", {"a ", "a"}},
        {"case is kept", {"Abc"}, "abc", {"abc", "Abc"}},
        {"ninth distinct drops the oldest", full, "new", {"new", "h1", "h2", "h3", "h4", "h5", "h6", "h7"}},
        {"existing entry of a full list moves", full, "h5", {"h5", "h1", "h2", "h3", "h4", "h6", "h7", "h8"}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure's message, as all of them share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchHistory::added(c.before, c.query), c.after);
    }
}

TEST(SearchHistory, IsKeptPerUserAndTheTrashLeavesAnEmptyText) {
    base::TestDir dir;
    // Comes before the first sign-in, so that what the test stores goes under the temporary
    // folder.
    base::AppHome::setRoot(dir.path());
    // Kept by who signed in, whatever the child is called.
    auto signIn = [](const char* userId) {
        frame::HelperRecord session;
        session.userId = userId;
        // The same name for both users, so only the id can keep their histories apart.
        session.userName = "张小明";
        frame::Session::signIn(session);
    };
    signIn("20001");
    SearchHistory::add(frame::Session::current().parent(), "儿歌");
    SearchHistory::add(frame::Session::current().parent(), "a&b=c");
    signIn("20003");
    // The second user sees neither of the two texts just stored for the first.
    EXPECT_TRUE(SearchHistory::read(frame::Session::current().parent()).empty());
    SearchHistory::add(frame::Session::current().parent(), "故事");
    EXPECT_EQ(SearchHistory::read(frame::Session::current().parent()), (History{"故事"}));
    signIn("20001");
    // The first user's list is back, with the later text in front.
    EXPECT_EQ(SearchHistory::read(frame::Session::current().parent()), (History{"a&b=c", "儿歌"}));

    SearchHistory::trash(frame::Session::current().parent());
    // Pins the stored form: an empty text, neither a removed key nor an empty array.
    EXPECT_EQ(SearchHistory::userDefaults(frame::Session::current().parent()).object("HistoryArr"), base::Json(""));
    EXPECT_TRUE(SearchHistory::read(frame::Session::current().parent()).empty());
    // The next search puts an array in place of that text, and nothing from before the trash
    // returns.
    SearchHistory::add(frame::Session::current().parent(), "x");
    EXPECT_EQ(SearchHistory::read(frame::Session::current().parent()), (History{"x"}));
    // The current session is shared by the whole process, so no user is left signed in for later
    // tests.
    frame::Session::signOut();
}

}  // namespace
}  // namespace library

// ClassCircleCommands: the application server's class-feed commands: a page of
// posts for the signed-in parent's classes (with the type filter and paging),
// liking and unliking, commenting, deleting one's own comment, and posting a zipped
// post ("msg.json" plus its numbered pictures). The posts live in the "ccposts"
// collection and change with every command; likers and commenters are kept by id and
// shown under the names the world knows them by, a post's time relative to the run
// as "MM-dd"; pictures are served as PNGs. Every command checks the session token
// ("10005" when it is not current).
// Handlers run on the server's worker threads.
#pragma once

#include <string>

namespace standin {

class AppServer;

class ClassCircleCommands {
public:
    static constexpr int kPageSize = 10;
    static constexpr int kMaxPictures = 6;
    static constexpr size_t kMaxContentUnits = 140;

    static void install(AppServer& server);
    // The address of picture `index` of a post.
    static std::string pictureUrl(const AppServer& server, const std::string& messageId, int index);
};

}  // namespace standin

// cubby-slow-caller SOCKET COUNT: connects COUNT callers to the unix socket SOCKET (the
// home's, where a running application answers a second start) and has each send its
// request ("front\n") a byte a second, together, as a caller far too slow for the
// application would. Prints "COUNT callers connected" once they are, then "COUNT
// callers: D dropped unanswered, A answered" once each was let go (its connection
// closed by the application) or answered, or its request was sent and two more
// seconds passed. Ends with 0 when it could connect
// them all, 1 otherwise, 2 on a wrong call. For the road of a second start.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cubby-slow-caller SOCKET COUNT\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof(address.sun_path)) return 2;
    std::strcpy(address.sun_path, argv[1]);
    const int count = std::atoi(argv[2]);
    std::vector<int> callers;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            std::fprintf(stderr, "cubby-slow-caller: cannot connect to %s\n", argv[1]);
            return 1;
        }
        callers.push_back(fd);
    }
    std::printf("%d callers connected\n", count);
    std::fflush(stdout);
    int dropped = 0, answered = 0;
    // Reads what the application did with the callers still waiting, for up to `ms`.
    auto watch = [&](int ms) {
        std::vector<pollfd> polls;
        for (int fd : callers)
            if (fd >= 0) polls.push_back({fd, POLLIN, 0});
        if (polls.empty() || ::poll(polls.data(), polls.size(), ms) <= 0) return;
        for (const pollfd& p : polls) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char c = 0;
            (::recv(p.fd, &c, 1, MSG_DONTWAIT) > 0 ? answered : dropped) += 1;
            for (int& fd : callers)
                if (fd == p.fd) fd = -1;
            ::close(p.fd);
        }
    };
    const std::string request = "front\n";
    for (char byte : request) {
        for (int& fd : callers) {
            if (fd < 0 || ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) continue;
            ++dropped;  // the application closed it before this byte
            ::close(fd);
            fd = -1;
        }
        for (int waited = 0; waited < 1000; waited += 100) watch(100);
    }
    for (int waited = 0; waited < 2000; waited += 100) watch(100);
    std::printf("%d callers: %d dropped unanswered, %d answered\n", count, dropped, answered);
    return 0;
}

/*
 * Finds the address an IBus daemon has written and notices when one is written anew. open() puts
 * an inotify watch on the directory that folder() names, and poll() drains the queued events,
 * passing each named file to addressIn(), so a file without an address does not count.
 */
#include "platform/shell/IbusAddressWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace shell {

std::filesystem::path IbusAddressWatch::folder() {
    // An empty variable counts as unset here, as it does for HOME below.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::filesystem::path(config) / "ibus" / "bus";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".config" / "ibus" / "bus";
}

std::optional<std::string> IbusAddressWatch::addressIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Only a match at position 0 counts, so a commented-out address is passed over. The prefix
        // is 13 characters long, hence substr(13).
        if (line.rfind("IBUS_ADDRESS=", 0) != 0) continue;
        std::string address = line.substr(13);
        if (!address.empty() && address.back() == '\r') address.pop_back();
        if (!address.empty()) return address;
    }
    return std::nullopt;
}

std::unique_ptr<IbusAddressWatch> IbusAddressWatch::open() {
    const auto folder = IbusAddressWatch::folder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return nullptr;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<IbusAddressWatch>(new IbusAddressWatch(fd, folder));
}

IbusAddressWatch::~IbusAddressWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool IbusAddressWatch::poll() {
    bool written = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Event records vary in length: len covers the name and its padding, so the step lands
            // on the next header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len > 0 && addressIn(folder_ / event->name)) written = true;
        }
    }
    return written;
}

}  // namespace shell

// IbusAddressWatch: tells when the IBus input method has started (again) for this
// user. Its daemon writes where it listens into a file of the IBus address folder
// ($XDG_CONFIG_HOME/ibus/bus, else ~/.config/ibus/bus) as it starts: written there in
// place, or written elsewhere and renamed in. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace shell {

class IbusAddressWatch {
public:
    // Watches the IBus address folder; null where there is none (no input method has
    // run for this user) or it cannot be watched.
    static std::unique_ptr<IbusAddressWatch> open();
    ~IbusAddressWatch();
    IbusAddressWatch(const IbusAddressWatch&) = delete;
    IbusAddressWatch& operator=(const IbusAddressWatch&) = delete;

    // This user's IBus address folder.
    static std::filesystem::path folder();
    // The address a daemon's file in that folder holds (its IBUS_ADDRESS line); nullopt
    // for none.
    static std::optional<std::string> addressIn(const std::filesystem::path& file);

    // Takes what happened in the folder since the last call, without waiting. True
    // when an address was written there since.
    bool poll();

private:
    IbusAddressWatch(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
    int fd_ = -1;
    std::filesystem::path folder_;
};

}  // namespace shell

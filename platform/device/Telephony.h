// Telephony: the stand-in for the phone's telephony service: the SIM's carrier codes
// and the radio access technology. Nothing here has a SIM by default; tests set a
// carrier and a technology to reach the paths that use them.
// shared() lives for the process; any thread may call.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace device {

struct Carrier {
    std::optional<std::string> mobileCountryCode;  // "460"
    std::optional<std::string> mobileNetworkCode;  // "00"
};

class Telephony {
public:
    static Telephony& shared();

    // nullopt without a SIM.
    std::optional<Carrier> subscriberCellularProvider() const;
    // The radio's technology name ("CTRadioAccessTechnologyLTE"), nullopt when none.
    std::optional<std::string> currentRadioAccessTechnology() const;

    void setCarrier(std::optional<Carrier> carrier);
    void setRadioAccessTechnology(std::optional<std::string> name);
    // No SIM, no radio.
    void reset();

private:
    mutable std::mutex mutex_;
    std::optional<Carrier> carrier_;
    std::optional<std::string> technology_;
};

}  // namespace device

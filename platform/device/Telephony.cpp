/*
 * Holds a settable carrier and radio technology behind one mutex and hands out copies of them, so
 * a caller's value stays as it was when a later set or reset replaces the stored one.
 */
#include "platform/device/Telephony.h"

namespace device {

Telephony& Telephony::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* t = new Telephony();
    return *t;
}

std::optional<Carrier> Telephony::subscriberCellularProvider() const {
    std::lock_guard lock(mutex_);
    return carrier_;
}

std::optional<std::string> Telephony::currentRadioAccessTechnology() const {
    std::lock_guard lock(mutex_);
    return technology_;
}

void Telephony::setCarrier(std::optional<Carrier> carrier) {
    std::lock_guard lock(mutex_);
    carrier_ = std::move(carrier);
}

void Telephony::setRadioAccessTechnology(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    technology_ = std::move(name);
}

// Both are cleared under one lock, but readers fetch them in separate calls, so a reset can fall
// between the two.
void Telephony::reset() {
    std::lock_guard lock(mutex_);
    carrier_.reset();
    technology_.reset();
}

}  // namespace device

// KWLocationSource: position updates as location sharing uses them: the device's
// location services (KWDeviceLocationSource) or, in tests, scripted positions.
// Started and stopped on the main thread; it may report on any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "messaging/client/KWLocation.h"

class KWLocationSource {
public:
    using Update = std::function<void(const KWLocation&)>;
    using Failure = std::function<void(const std::string& description)>;
    virtual ~KWLocationSource() = default;
    virtual void start(Update update, Failure failure) = 0;
    virtual void stop() = 0;
};

// A source that reports what it is told: deliver() and fail() call the running
// source's callbacks on the calling thread. Any thread.
class KWScriptedLocationSource : public KWLocationSource {
public:
    void start(Update update, Failure failure) override;
    void stop() override;
    bool running() const;
    void deliver(const KWLocation& location);
    void fail(const std::string& description);

private:
    mutable std::mutex mutex_;
    Update update_;
    Failure failure_;
    bool running_ = false;
};

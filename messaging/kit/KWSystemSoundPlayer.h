// KWSystemSoundPlayer: the kit's new-message sound. It stays silent for the
// conversation the chat screen shows, plays only in the foreground, and at most once
// in 0.9 s (a burst of messages gives one sound; later requests are dropped, not
// delayed). defaultPlayer() lives for the process; any thread (one lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/client/KWMessage.h"

class KWSystemSoundPlayer {
public:
    static KWSystemSoundPlayer& defaultPlayer();

    void setIgnoreConversationType(uint32_t conversationType, const std::optional<std::string>& targetId);
    void resetIgnoreConversation();
    // Null is ignored.
    void setSystemSoundPath(const std::optional<std::string>& path);
    void playSoundByMessage(const KWMessage& message);

    double startTime() const;
    // The resource shipped with the kit.
    static std::string defaultSoundFile();

private:
    mutable std::mutex mutex_;
    uint32_t soundId_ = 0;
    std::string soundIdPath_;
    double startTime_ = 0;
    double stopTime_ = 0;
    std::optional<std::string> soundFilePath_;
    std::optional<std::string> targetId_;
    uint32_t conversationType_ = 0;
};

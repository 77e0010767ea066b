// SystemSoundPlayer: short alert sounds made from sound files and played by number,
// as the phone's system sounds are. A file that cannot be read gives no sound. A
// play is heard on the sound device (SoundOutput: started on the main thread, its
// device closed when the sound ends), silent where the configuration chooses the
// clock; each play is also recorded with the time and the audio route of that
// moment, which is what tests and the demo's log see.
//
// shared() lives for the process; every method may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Result.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PcmAudio.h"
#include "platform/media/SoundOutput.h"

namespace media {

using SystemSoundID = uint32_t;

class SystemSoundPlayer {
public:
    struct Played {
        SystemSoundID sound;
        std::filesystem::path file;
        double duration;  // seconds of sound
        double at;        // clock time
        AudioRoute route;
    };

    static SystemSoundPlayer& shared();

    base::Result<SystemSoundID> createSystemSound(const std::filesystem::path& file);
    // An unknown or disposed number plays nothing.
    void play(SystemSoundID sound);
    void dispose(SystemSoundID sound);

    std::vector<Played> played() const;
    // Forgets the sounds and the plays (tests).
    void reset();

private:
    struct Sound {
        std::filesystem::path file;
        std::shared_ptr<const PcmAudio> audio;
    };
    // Main thread: plays on the device and closes it at the sound's end.
    void sound(std::shared_ptr<const PcmAudio> audio);

    mutable std::mutex mutex_;  // guards every field but sounding_
    std::map<SystemSoundID, Sound> sounds_;
    SystemSoundID next_ = 1;
    std::vector<Played> played_;
    std::map<uint64_t, std::unique_ptr<SoundOutput>> sounding_;  // main thread only
    uint64_t nextSounding_ = 0;                                  // main thread only
};

}  // namespace media

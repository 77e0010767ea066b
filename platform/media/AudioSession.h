// AudioSession: the process's one audio session, the stand-in for the phone's. It
// holds the category the application asked for, whether the session is active,
// the speaker override, and so the route sound takes: the earpiece ("receiver")
// for play-and-record, the loudspeaker otherwise or when overridden. Changing the
// route posts kAudioSessionRouteChangeNotification.
//
// It also keeps the microphone permission. A desktop shows no question: with the
// answer the run gives (setPromptAnswer; a grant unless told otherwise) a first
// request is decided and answered before it returns, as a request once decided is.
// A phone's question, which the user answers later, is set up with
// setPromptAnswer(nullopt): a request then shows it and returns at once, and the
// answer (answerPrompt()) reaches every waiting request on the main run loop.
//
// shared() lives for the process; every method may be called from any thread.
// Permission callbacks run on the requesting thread when already decided and on
// the main thread otherwise. Notifications are posted on the calling thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Result.h"

namespace media {

inline constexpr const char* kAudioSessionRouteChangeNotification = "AudioSessionRouteChange";

enum class AudioCategory { SoloAmbient, Ambient, Playback, Record, PlayAndRecord };
enum class AudioRoute { Speaker, Receiver, NoOutput };
enum class RecordPermission { Undetermined, Denied, Granted };

class AudioSession {
public:
    static AudioSession& shared();

    base::Status setCategory(AudioCategory category);
    AudioCategory category() const;
    // Deactivating with `notifyOthers` lets other applications' audio resume.
    base::Status setActive(bool active, bool notifyOthers = false);
    bool isActive() const;
    // Sends play-and-record output to the loudspeaker instead of the earpiece.
    base::Status overrideOutputToSpeaker(bool speaker);
    AudioRoute currentRoute() const;

    RecordPermission recordPermission() const;
    void requestRecordPermission(std::function<void(bool granted)> callback);

    // --- the user's and the world's side (runs, tests) ---------------------------
    // Decides the permission outright, as if answered long ago.
    void setRecordPermission(RecordPermission permission);
    // The answer a first request gets at once; nullopt shows a question instead, open
    // until answerPrompt(). The default is to grant.
    void setPromptAnswer(std::optional<bool> granted);
    // The user answers the open question now; waiting requests are told on the
    // main run loop.
    void answerPrompt(bool granted);
    // Whether the question is showing.
    bool promptShowing() const;
    // Makes every session call fail, as when another application holds the audio.
    void setUnavailable(bool unavailable);
    // Back to the start: solo ambient, inactive, no override, permission not asked,
    // prompt answered with a grant.
    void reset();

private:
    AudioRoute routeLocked() const;
    // Applies `change` under the lock and posts a route change when the route moved.
    base::Status changeRouting(const std::function<void()>& change);

    mutable std::mutex mutex_;  // guards every field
    AudioCategory category_ = AudioCategory::SoloAmbient;
    bool active_ = false;
    bool speakerOverride_ = false;
    bool unavailable_ = false;
    RecordPermission permission_ = RecordPermission::Undetermined;
    std::optional<bool> promptAnswer_ = true;
    bool promptShowing_ = false;
    std::vector<std::function<void(bool)>> waiting_;
};

}  // namespace media

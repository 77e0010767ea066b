/*
 * Records into one temporary file and hands back its bytes. startRecordWithObserver makes a
 * recorder or reuses the one still held; stopRecord takes it out, stops it and reads the file,
 * while cancelRecord ends it without telling the delegate. After stopRecord the recorder waits in
 * stopped_ until one of the two delegate callbacks releases it and passes the outcome on.
 */
#include "messaging/chat/KWVoiceRecorder.h"

#include <mutex>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/media/AudioSession.h"

std::shared_ptr<KWVoiceRecorder> KWVoiceRecorder::defaultVoiceRecorder() {
    static std::mutex mutex;
    static std::shared_ptr<KWVoiceRecorder> shared;
    std::lock_guard lock(mutex);
    if (!shared) shared = std::make_shared<KWVoiceRecorder>();
    return shared;
}

std::filesystem::path KWVoiceRecorder::recordTempFileURL() const { return base::AppHome::tmp() / "tempAC.caf"; }

bool KWVoiceRecorder::startRecordWithObserver(std::weak_ptr<KWVoiceRecorderDelegate> observer) {
    delegate_ = std::move(observer);
    auto& session = media::AudioSession::shared();
    (void)session.setCategory(media::AudioCategory::Record);
    (void)session.setActive(true);
    // Both stopRecord and cancelRecord leave recorder_ empty, so a start after either makes a new
    // recorder.
    if (!recorder_) {
        (void)base::makePrivateFolders(recordTempFileURL().parent_path());
        auto made = media::AudioRecorder::create(recordTempFileURL(), settings_);
        if (!made) {
            LOG_WARN("voice recorder: " << made.error().message);
            return false;
        }
        recorder_ = *made;
        recorder_->setDelegate(weak_from_this());
        recorder_->setMeteringEnabled(true);
    }
    recorder_->prepareToRecord();
    return recorder_->record();
}

void KWVoiceRecorder::stopRecord(const std::function<void(std::optional<std::string>, double)>& done) {
    if (!recorder_) return;
    // The time first (a stopped recorder reads 0), then the stop, which completes
    // the file's header and writes its last samples, then the bytes.
    const double time = recorder_->currentTime();
    auto recorder = std::move(recorder_);
    // Kept until it has reported its end, which it does only while alive.
    stopped_ = recorder;
    recorder->stop();
    // Stays empty when the file cannot be read; done is still called, with the time alone.
    std::optional<std::string> data;
    if (auto bytes = base::readFile(recorder->url())) data = *std::move(bytes);
    (void)media::AudioSession::shared().setActive(false, true);
    if (done) done(std::move(data), time);
}

bool KWVoiceRecorder::cancelRecord() {
    delegate_.reset();
    if (recorder_ && recorder_->isRecording()) {
        auto recorder = std::move(recorder_);
        // Detached before the stop, because this recorder is not kept in stopped_ and its end must
        // not be reported.
        recorder->setDelegate({});
        recorder->stop();
        recorder->deleteRecording();
        return true;
    }
    recorder_.reset();
    (void)media::AudioSession::shared().setActive(false, true);
    return false;
}

double KWVoiceRecorder::updateMeters() {
    if (!recorder_) return 0;
    recorder_->updateMeters();
    // Shifts -160..0 dB up to 0..160 and divides by 160: -40 dB gives 120 * 0.00625 = 0.75.
    return (recorder_->averagePowerForChannel(0) + 160.0) * 0.00625;
}

void KWVoiceRecorder::audioRecorderDidFinishRecording(media::AudioRecorder&, bool successfully) {
    stopped_.reset();
    auto d = delegate_.lock();
    // Cleared before the call, so the delegate hears of one end once and may start a new recording
    // from inside it without losing its registration.
    delegate_.reset();
    if (d) d->KWVoiceAudioRecorderDidFinishRecording(successfully);
}

void KWVoiceRecorder::audioRecorderEncodeErrorDidOccur(media::AudioRecorder&, const base::Error& error) {
    stopped_.reset();
    auto d = delegate_.lock();
    delegate_.reset();
    if (d) d->KWVoiceAudioRecorderEncodeErrorDidOccur(error);
}

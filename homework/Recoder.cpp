#include "homework/Recoder.h"

#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/media/Mp3Encoder.h"

namespace homework {

void Recoder::setRecoder(std::filesystem::path recording, std::filesystem::path mp3) {
    recording_ = std::move(recording);
    mp3_ = std::move(mp3);
}

bool Recoder::startRecord() {
    base::makeFolders(recording_.parent_path());
    auto made = media::AudioRecorder::create(recording_, {});
    if (!made) return false;
    recorder_ = *made;
    recorder_->setMeteringEnabled(true);
    return recorder_->record();
}

bool Recoder::encodeFile(const std::filesystem::path& raw, const std::filesystem::path& mp3) {
    const auto pcm = base::readFile(raw);
    if (!pcm || pcm->size() < 4) return false;
    auto encoder = media::Mp3Encoder::create(media::Mp3Encoder::Settings::voiceAnswer());
    if (!encoder) return false;
    std::string out;
    constexpr size_t kBlock = 1024;
    for (size_t at = 0; at < pcm->size(); at += kBlock)
        if (!(*encoder)->encodeInterleavedBlock(std::string_view(*pcm).substr(at, kBlock), out)) return false;
    if (!(*encoder)->flush(out) || out.empty()) return false;
    return base::writeFileAtomic(mp3, out);
}

void Recoder::stopRecord() {
    if (!recorder_) return;
    recorder_->stop();
    auto self = shared_from_this();
    base::DispatchQueue::global()->async([self] {
        const bool ok = encodeFile(self->recording_, self->mp3_);
        base::removeAll(self->recording_);
        if (!ok) LOG_INFO("homework: a voice answer could not be encoded");
        base::DispatchQueue::main()->async([self, ok] {
            if (auto d = self->delegate_.lock()) ok ? d->SaveFileDone() : d->SaveFileFailed();
        });
    });
}

void Recoder::touchOut() {
    if (!recorder_) return;
    recorder_->stop();
    recorder_->deleteRecording();
}

}  // namespace homework

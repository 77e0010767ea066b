/*
 * Keeps a recording in one of two forms and converts between them. A decoded body leaves base64
 * AMR text, which the first read of the audio turns into WAVE bytes; encoding goes through that
 * same read and then back to AMR and base64. The archive pair carries the playable bytes in base64
 * instead.
 */
#include "messaging/client/KWVoiceMessage.h"

#include "messaging/client/KWAMRDataConverter.h"
#include "messaging/client/KWUtilities.h"

std::shared_ptr<KWVoiceMessage> KWVoiceMessage::messageWithAudio(std::optional<std::string> audio, int64_t duration) {
    auto m = std::make_shared<KWVoiceMessage>();
    m->wavAudioData_ = std::move(audio);
    m->duration = duration;
    return m;
}

const std::optional<std::string>& KWVoiceMessage::wavAudioData() const {
    // The conversion is tried once per received body: the text is dropped even when decoding
    // fails, so a bad body gives no audio on later reads either.
    if (!wavAudioData_ && amrBase64Content_) {
        auto amr = KWUtilities::dataWithBase64EncodedString(amrBase64Content_);
        if (amr) wavAudioData_ = KWAMRDataConverter::dcodeAMRToWAVE(*amr);
        amrBase64Content_.reset();
    }
    return wavAudioData_;
}

std::optional<std::string> KWVoiceMessage::encode() const {
    base::Json body = base::Json::object();
    std::string content;
    // Without audio, or when the conversion gives nothing, the body still has its content key,
    // with an empty text.
    if (const auto& wav = wavAudioData(); wav && !wav->empty()) {
        auto amr = KWAMRDataConverter::ecodeWAVEToAMR(*wav, 1, 16);
        if (amr) content = KWUtilities::base64EncodedStringFrom(*amr);
    }
    body["content"] = content;
    body["duration"] = duration;
    if (extra) body["extra"] = *extra;
    writeUser(body);
    return write(body);
}

void KWVoiceMessage::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    if (!d) return;
    amrBase64Content_ = d->stringObjectForKey("content");
    extra = d->stringObjectForKey("extra");
    duration = d->int64ForKey("duration").value_or(0);
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
}

base::Json KWVoiceMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    if (extra) a["extra"] = *extra;
    a["duration"] = duration;
    if (const auto& wav = wavAudioData()) a["wavAudioData"] = KWUtilities::base64EncodedStringFrom(*wav);
    return a;
}

void KWVoiceMessage::initWithCoder(const base::Json& a) {
    extra = base::stringValue(a, "extra");
    duration = base::intValue(a, "duration");
    wavAudioData_ = KWUtilities::dataWithBase64EncodedString(base::stringValue(a, "wavAudioData"));
}

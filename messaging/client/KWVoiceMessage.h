// KWVoiceMessage ("KW:VcMsg"): a voice recording. It holds the recording as played
// here (WAV or CAF); the body carries it as an AMR file in base64 with its duration.
// A received body stays AMR text until the recording is first asked for. A plain
// value; one thread at a time.
#pragma once

#include <cstdint>

#include "messaging/client/KWMessageContent.h"

class KWVoiceMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:VcMsg", 3)
    static std::shared_ptr<KWVoiceMessage> messageWithAudio(std::optional<std::string> audio, int64_t duration);

    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;

    // The recording, converted from the received AMR on first use.
    const std::optional<std::string>& wavAudioData() const;
    void setWavAudioData(std::optional<std::string> data) { wavAudioData_ = std::move(data); }

    int64_t duration = 0;
    std::optional<std::string> extra;
    const std::optional<std::string>& amrBase64Content() const { return amrBase64Content_; }

private:
    mutable std::optional<std::string> wavAudioData_;
    mutable std::optional<std::string> amrBase64Content_;
};

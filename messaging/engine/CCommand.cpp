#include "messaging/engine/CCommand.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "messaging/store/CMessageStore.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Clock.h"

using Kestwin::PbcEnv;
using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;

namespace {

// A server time of at most ten characters counts whole seconds.
bool InSeconds(const char* text) { return std::strlen(text) < 11; }

}  // namespace

void CCommand::OnData(const unsigned char* data, size_t length) {
    if (!data || length == 0) return;
    payload_.assign(data, data + length);
    payload_.push_back(0);
    payloadLength_ = length;
}

int64_t CCommand::ParseServerTime(const char* text) {
    if (!text) return 0;
    // Only the leading decimal digits count; a value too long for 64 bits saturates
    // rather than overflowing (the text comes from the network).
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (InSeconds(text)) return static_cast<int64_t>(value) * 1000;  // at most 10 characters: no overflow
    return static_cast<int64_t>(value);
}

int64_t CCommand::OffsetAfterReply(int64_t held, int64_t nowMs, const char* text) {
    const int64_t serverTime = ParseServerTime(text);
    if (serverTime == 0) return held;
    // Read as the start of its second, a time in seconds never puts the stamps made
    // from it ahead of the server's clock.
    const int64_t latest = nowMs - serverTime;
    return InSeconds(text) && held >= latest - 999 && held <= latest ? held : latest;
}

void CCommand::OnResult(int code, const char* text) {
    status_ = code;
    if (code != 0) {
        OnComplete();
        return;
    }
    if (text) {
        serverTime_ = ParseServerTime(text);
        if (serverTime_ != 0 && engine_)
            engine_->SetClockOffset(OffsetAfterReply(engine_->ClockOffset(), Kestwin::NowMs(engine_->Clock()), text));
    }
    OnResponse();
    OnComplete();
}

void CCommand::Attach(ICommandEngine* engine) {
    if (!engine) return;
    engine_ = engine;
    // The user is the one of the channel read, taken with it in one go: a connect
    // replaces the channel and the user in steps, and a command holding the channel of
    // one user must never take the next user for its own. A channel replaced meanwhile
    // has no user.
    const ChannelHandle channel = engine->Channel();
    if (channel) channel_ = channel;
    userId_ = channel ? engine->UserOfChannel(channel) : engine->UserId();
}

void CCommand::Begin() {
    if (owner_ && (owner_->empty() || *owner_ != userId_)) {
        OnResult(ResultCode::kSocketDisconnect, ResultText::kSocketDisconnect);
        return;
    }
    Execute();
}

PbcWriteMessage CCommand::NewMessage(std::string_view type) const {
    PbcEnv& env = engine_ ? engine_->Pbc() : PbcEnv::Process();
    std::optional<PbcWriteMessage> message = env.New(type);
    if (!message) return PbcWriteMessage();
    return std::move(*message);
}

PbcReadMessage CCommand::DecodePayload(std::string_view type) const {
    PbcEnv& env = engine_ ? engine_->Pbc() : PbcEnv::Process();
    std::optional<PbcReadMessage> message = env.Decode(type, PayloadData(), PayloadLength());
    if (!message) message = env.Decode(type, nullptr, 0);
    if (!message) return PbcReadMessage(static_cast<const google::protobuf::Message*>(nullptr));
    return std::move(*message);
}

CStoreView CCommand::Store() const { return engine_ ? engine_->StoreView() : CStoreView(CMessageStore::GetInstance()); }

bool CCommand::WriteStore(const std::function<void(CStoreWriter&)>& writes) {
    if (writer_.Write(writes)) return true;
    if (status_ == ResultCode::kOk && !Owner().empty()) status_ = ResultCode::kSocketDisconnect;
    return false;
}

base::Clock& CCommand::Clock() const { return engine_ ? engine_->Clock() : base::systemClock(); }

void CCommand::SendQuery(const char* topic, const std::string& targetId, int qos, const PbcWriteMessage& message) {
    std::string bytes = message.Serialize();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (engine_)
        engine_->Query(channel_, topic, targetId.c_str(), qos, data, bytes.size(), this);
    else
        ChannelQuery(channel_, topic, targetId.c_str(), qos, 0, data, bytes.size(), this);
}

void CCommand::SendPublish(const char* topic, const std::string& targetId, int qos, const PbcWriteMessage& message) {
    std::string bytes = message.Serialize();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (engine_)
        engine_->Publish(channel_, topic, targetId.c_str(), qos, data, bytes.size(), this);
    else
        ChannelPublish(channel_, topic, targetId.c_str(), qos, 0, data, bytes.size(), this);
}

void CCommand::LaunchNext(std::unique_ptr<CCommand> next, CCommandArgs* args) const {
    CCommandLauncher::Launch(engine_, std::move(next), args, Owner().c_str());
}

void CCommandLauncher::Launch(ICommandEngine* engine, std::unique_ptr<CCommand> command, CCommandArgs* args,
                              const char* owner) {
    CCommand* launched = command.release();  // it deletes itself once it completes
    launched->Attach(engine);
    if (args) launched->SetArgs(args);
    if (owner) launched->SetOwner(owner);
    launched->writer_ = launched->Store().WriterFor(CStoreView::LaunchKey(), launched->Owner());
    launched->Begin();
}

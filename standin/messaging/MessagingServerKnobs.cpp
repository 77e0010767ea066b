/*
 * Stores the fault settings a test makes and hands them to the server's answering and writing
 * code. Setters overwrite a setting under the mutex, so setting a knob again before it is taken
 * replaces the earlier value. The Take functions read a setting and use it up under the same lock,
 * so two takers can't both get a one-shot fault. The plain getters leave their setting in place
 * until it is set again.
 */
#include "standin/messaging/MessagingServerKnobs.h"

namespace standin {

namespace {

// A forced status for the next `count` answers (-1: all): taken once, the count goes
// down, and at 0 the status is gone.
std::optional<uint16_t> TakeCounted(std::optional<uint16_t>& status, int& count) {
    // With a count of 2, the first take returns the status and leaves 1, the second returns it and
    // clears it, and the third finds nothing. A count of -1 is never lowered, so the status stays
    // until it is forced anew. A count of 0 forces nothing.
    if (!status || count == 0) return std::nullopt;
    const uint16_t taken = *status;
    if (count > 0 && --count == 0) status.reset();
    return taken;
}

}  // namespace

void MessagingServerKnobs::DropAtByteOfNextFrame(size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The optional tells unset from zero, so 0 is a real cut position and not a way to switch the
    // fault off.
    dropAt_ = bytes;
}

void MessagingServerKnobs::HoldAnswers(bool hold) {
    std::lock_guard<std::mutex> guard(mutex_);
    hold_ = hold;
}

void MessagingServerKnobs::SetAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(mutex_);
    delay_ = delay;
}

void MessagingServerKnobs::ForceConnAckStatus(uint16_t status, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    connAckStatus_ = status;
    connAckCount_ = count;
}

void MessagingServerKnobs::ForcePubAckStatus(uint16_t status, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    pubAckStatus_ = status;
    pubAckCount_ = count;
}

void MessagingServerKnobs::DelayPublishes(std::chrono::milliseconds delay, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    publishDelay_ = delay;
    publishDelayCount_ = count;
}

void MessagingServerKnobs::WithholdPingResponse(bool withhold) {
    std::lock_guard<std::mutex> guard(mutex_);
    withholdPing_ = withhold;
}

void MessagingServerKnobs::SetPieceSize(size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    pieceSize_ = bytes;
}

void MessagingServerKnobs::SplitNextFrameAt(size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    splitAt_ = bytes;
}

void MessagingServerKnobs::LengthenNextQueryAck(uint32_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    queryAckLength_ = length;
}

MessagingServerKnobs::AnswerTiming MessagingServerKnobs::Answers() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return {hold_, delay_};
}

bool MessagingServerKnobs::PingWithheld() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return withholdPing_;
}

std::optional<uint16_t> MessagingServerKnobs::TakeConnAckStatus() {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeCounted(connAckStatus_, connAckCount_);
}

std::optional<uint16_t> MessagingServerKnobs::TakePubAckStatus() {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeCounted(pubAckStatus_, pubAckCount_);
}

std::chrono::milliseconds MessagingServerKnobs::TakePublishDelay() {
    std::lock_guard<std::mutex> guard(mutex_);
    // A count of 0 or a delay that isn't positive means no delay, and leaves the count as it was.
    if (publishDelayCount_ == 0 || publishDelay_.count() <= 0) return std::chrono::milliseconds(0);
    if (publishDelayCount_ > 0) --publishDelayCount_;
    return publishDelay_;
}

void MessagingServerKnobs::FollowConnAcksWithImpossibleFrame(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    impossibleAfterConnAck_ = on;
}

bool MessagingServerKnobs::ConnAcksFollowedByImpossibleFrame() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return impossibleAfterConnAck_;
}

std::optional<uint32_t> MessagingServerKnobs::TakeQueryAckLength() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<uint32_t> length;
    // Swapping with an empty local takes the length and clears the knob in one step, so just one
    // QUERYACK gets it.
    length.swap(queryAckLength_);
    return length;
}

MessagingServerKnobs::WriteFaults MessagingServerKnobs::TakeWriteFaults() {
    std::lock_guard<std::mutex> guard(mutex_);
    WriteFaults faults;
    // One frame uses up both the cut and the split, even when both are set. The piece size is
    // copied and goes on applying to later frames.
    faults.dropAt.swap(dropAt_);
    faults.splitAt.swap(splitAt_);
    faults.pieceSize = pieceSize_;
    return faults;
}

void MessagingServerKnobs::CutUntil(const std::string& userId, std::chrono::steady_clock::time_point until) {
    std::lock_guard<std::mutex> guard(mutex_);
    cutUntil_[userId] = until;
}

bool MessagingServerKnobs::IsCut(const std::string& userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto c = cutUntil_.find(userId);
    if (c == cutUntil_.end()) return false;
    // The end itself no longer counts as cut, so storing the current time lifts a running cut at
    // the next check.
    if (std::chrono::steady_clock::now() < c->second) return true;
    cutUntil_.erase(c);
    return false;
}

}  // namespace standin

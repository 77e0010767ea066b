// MessagingServerKnobs: the fault knobs of the stand-in messaging server. A test (or
// the stand-in's command line) sets them, and the server takes them as it answers and
// writes frames: a frame cut at a byte, answers held back or delayed, a forced CONNACK
// or PUBACK status, publishes taken late, no PINGRESP, frames written in pieces or
// split, a QUERYACK longer than the frame codec allows, a user cut off for a while.
// A knob for "the next" frame or for a count of frames is used up as the server takes
// it.
//
// The server is made of its knobs (MessagingServer derives from this class), so a test
// sets them on the server; the taking side is the server's alone. Every method may be
// called from any thread: one mutex of its own guards the knobs, the innermost lock
// (the server may hold its own while it takes a knob; nothing is taken under this).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

class MessagingServerKnobs {
public:
    // The next frame the server writes (to any connection) is cut after `bytes` bytes
    // and that connection is closed.
    void DropAtByteOfNextFrame(size_t bytes);
    // Acknowledgements (CONNACK, PUBACK, QUERYACK, PINGRESP) are held until released
    // (MessagingServer::ReleaseHeldAnswers).
    void HoldAnswers(bool hold);
    // Acknowledgements go out this much later (real time; for demos and manual runs).
    void SetAnswerDelay(std::chrono::milliseconds delay);
    // The next `count` CONNACKs (-1: all) carry this status (no user id unless 0).
    void ForceConnAckStatus(uint16_t status, int count = -1);
    // The next `count` PUBACKs (-1: all) carry this status, whatever the handler says.
    void ForcePubAckStatus(uint16_t status, int count = -1);
    // The next `count` PUBLISHes (-1: all) are taken `delay` later (real time): handled
    // and acknowledged only then, as over a slow link, so the sender sees them sending.
    void DelayPublishes(std::chrono::milliseconds delay, int count = -1);
    void WithholdPingResponse(bool withhold);
    // Every frame is written in pieces of this many bytes (0: whole), each its own write.
    void SetPieceSize(size_t bytes);
    // How many piece writes SetPieceSize has caused so far.
    size_t PiecesWritten() const { return piecesWritten_; }
    // The next frame written is split: the first `bytes` bytes go out now, the rest
    // (and every frame for that connection written meanwhile) when
    // MessagingServer::ReleaseSplitFrame is called.
    void SplitNextFrameAt(size_t bytes);
    // The next QUERYACK announces a body of `length` bytes, which may be more than the
    // frame codec allows (an answer over the frame maximum): its id, date and status as
    // ever, then filler bytes up to that length.
    void LengthenNextQueryAck(uint32_t length);
    // Every accepted CONNACK is followed by the header of a frame longer than any frame
    // may be: the client drops the link each time it is let in.
    void FollowConnAcksWithImpossibleFrame(bool on);

protected:
    MessagingServerKnobs() = default;
    ~MessagingServerKnobs() = default;

    // How acknowledgements go out now.
    struct AnswerTiming {
        bool hold = false;
        std::chrono::milliseconds delay{0};
    };
    // What the next frame written meets.
    struct WriteFaults {
        std::optional<size_t> dropAt, splitAt;
        size_t pieceSize = 0;
    };

    AnswerTiming Answers() const;
    bool PingWithheld() const;
    // Each use up a "next" knob or one of a knob's count.
    std::optional<uint16_t> TakeConnAckStatus();
    std::optional<uint16_t> TakePubAckStatus();
    std::chrono::milliseconds TakePublishDelay();
    std::optional<uint32_t> TakeQueryAckLength();
    bool ConnAcksFollowedByImpossibleFrame() const;
    WriteFaults TakeWriteFaults();
    void CountPiece() { ++piecesWritten_; }
    // The user's connections are refused until `until`.
    void CutUntil(const std::string& userId, std::chrono::steady_clock::time_point until);
    // True while the user is cut off; a cut that is over is forgotten.
    bool IsCut(const std::string& userId);

private:
    mutable std::mutex mutex_;
    std::optional<size_t> dropAt_;
    bool hold_ = false;
    std::chrono::milliseconds delay_{0};
    std::optional<uint16_t> connAckStatus_;
    int connAckCount_ = 0;
    std::optional<uint16_t> pubAckStatus_;
    int pubAckCount_ = 0;
    std::chrono::milliseconds publishDelay_{0};
    int publishDelayCount_ = 0;
    bool withholdPing_ = false;
    size_t pieceSize_ = 0;
    std::atomic<size_t> piecesWritten_{0};
    std::optional<size_t> splitAt_;
    std::optional<uint32_t> queryAckLength_;
    bool impossibleAfterConnAck_ = false;
    std::map<std::string, std::chrono::steady_clock::time_point> cutUntil_;  // by user
};

}  // namespace standin

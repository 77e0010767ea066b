// StoreCodes: the numbers of the message store's own: the send states a stored
// message keeps, and the result codes of a store that is not open or could not write.
// The values are fixed by the store file and the applications; never renumber them.
// Constants only; any thread.
#pragma once

// send_status of a stored outgoing message.
namespace SendStatus {
inline constexpr int kSending = 10;
inline constexpr int kFailed = 20;
inline constexpr int kSent = 30;
// The peer's read receipt covers it.
inline constexpr int kRead = 50;
}  // namespace SendStatus

namespace ResultCode {
inline constexpr int kStoreUnavailable = 33002;
inline constexpr int kStoreWriteFailed = 33010;
}  // namespace ResultCode

// AppNames: the names the application's pieces share as text: the notifications
// they post to one another and the keys they keep in the user defaults. The texts
// are the ones the application has always used (stored defaults and observers in
// other pieces rely on them); only the spelling in the code goes through here.
// Constants only; any thread.
#pragma once

namespace frame {

// Notification names.
namespace note {
// Sign in again: the home screen shows the login screen.
inline constexpr const char* kRelogin = "Relogin";
// Log out: the session ends and the login screen is shown.
inline constexpr const char* kLogout = "__logout_not";
// A sign-in as another account replaces a session still open: the home screen ends
// that session, whole, before the new one is filled in.
inline constexpr const char* kEndSession = "__endSession_not";
inline constexpr const char* kLoginSuccess = "__loginSuccess_not";
inline constexpr const char* kLoginFailed = "__loginFailed_not";
// The signed-in parent's portrait or name changed.
inline constexpr const char* kRefreshPortrait = "refreshpic";
// The chat contacts (teachers) were replaced.
inline constexpr const char* kRefreshContacts = "refreshother";
// The class cameras arrived and may be shown.
inline constexpr const char* kCameraListReady = "getcamlistok";
// Re-reads the unread chat count (observed by the home screen).
inline constexpr const char* kChatCount = "ChatNum";
// The application resigns active (the video recorder stops).
inline constexpr const char* kInterrupt = "Interrupt";
}  // namespace note

// User-defaults keys.
namespace defaultsKey {
// The remembered account ("" when none is remembered but one signed in before).
inline constexpr const char* kAccount = "account";
// The class last chosen on the home screen, and the user id of the parent who chose it.
inline constexpr const char* kClassId = "ClassId";
inline constexpr const char* kClassIdUser = "ClassIdUser";
// The student's class list as the server last sent it.
inline constexpr const char* kClassList = "classList";
// The push client's id, bound on the server after each sign-in.
inline constexpr const char* kClientId = "clientId";
// The library's recent searches, newest first (kept in each user's own defaults).
inline constexpr const char* kSearchHistory = "HistoryArr";
// The longest voice answer and the longest video answer, in whole seconds as
// text (the recording-time settings write them; the recorders read them).
inline constexpr const char* kAudioTime = "__audioTimeKey";
inline constexpr const char* kVideoTime = "__videoTimekey";
}  // namespace defaultsKey

}  // namespace frame

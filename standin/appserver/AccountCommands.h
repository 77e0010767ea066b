// AccountCommands: the application server's account and card commands, over each
// account's record in the "accounts" collection (its phones, birthday, password,
// bound mobile, check code and pick-up cards):
//   StudentInfo.action?getCellPhoneAndRelatedInfo     the bound mobile and the contacts
//   TeacherCommon.action?saveUserInfo                 changes contacts and birthday
//   Common.action?submitPortraitFile (multipart)      a new PNG portrait, served at once
//   Common.action?changePwd                           "changePwdResult" 0, 1 or 2
//   Common.action?sendBindCellPhoneCheckCode, bindCellPhoneCheckCode,
//                sendUnbindCellPhoneCheckCode, checkUnbindCellPhoneCheckCode
//   MachineCard.action?getUserCardList=, userBindCard=, userUpdateCard=, userUnbindCard=
// and the web pages of notices ("//pallido/pqparentmobilenotification", a parent's
// pages: they ask the application for none of a teacher's buttons) and arrival
// records ("//pallido/pqparentmobilepage", the week before the run), and the cameras'
// short movies ("/standin/cameras/<id>.mp4", made at build time by
// cubby-camera-movies). Dates are relative to the run (SampleTimes).
//
// Every command checks the session token. An account's "smsCode" is the code its
// phone "receives"; a code is accepted only after one was sent for that number.
// Passwords and codes are read from the query or the form and never logged.
// install() is called once by AppServer's constructor; handlers run on the server's
// worker threads.
#pragma once

#include <string>

namespace standin {

class AppServer;

class AccountCommands {
public:
    static void install(AppServer& server);

    // The arrival-record and notices pages' paths (two slashes after the port).
    static constexpr const char* kNoticePagePath = "//pallido/pqparentmobilenotification";
    static constexpr const char* kAttendancePagePath = "//pallido/pqparentmobilepage";
};

}  // namespace standin

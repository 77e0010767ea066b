// HomeworkCommands: the stand-in application server's homework commands, over the
// "homework" collection (each entry names the child's `account`) and the packages
// cubby-homework-packages made at build time:
//   GET  StudentAssignment.action?getAssignList=&tokenId=...  -> "text/json"
//        {"errorCode": "0", "assignList": [...]} of the signed-in child
//   POST StudentAssignment.action?downloadAssignQuestions     form tokenId,
//        assignmentId, classId: the download report, {"errorCode": "0"}
//   GET  StudentAssignment.action?downloadQuestionZip&tokenId=&assignmentId=&classId=
//        the question zip, with its length
//   GET  StudentAssignment.action?downloadAnswerZip&...&getFull=1
//        the answer zip: the one last submitted, else the one made for a homework
//        submitted or sent back, dated as the list says and made out to the child;
//        404 when there is none
//   POST StudentAssignment.action?submitAnswerZip=   multipart tokenId, classId,
//        assignmentId, file "uploadFile": the zip is opened and must hold
//        "<id>.json" naming the homework; it is kept, the homework becomes "4" and
//        the reply is {"errorCode": "0", "resultCode": "1"}; a package that does not
//        open or check gives "resultCode" "0".
// The homework's times are written relative to the run (SampleTimes) and listed as
// epoch seconds. Every command checks the session ("10005"); a homework of another
// child is 10001.
// Handlers run on the server's worker threads; the kept packages sit under a lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

class AppServer;

class HomeworkCommands {
public:
    // Where the build put the packages.
    static std::filesystem::path defaultPackagesDir();
    static void install(AppServer& server, std::filesystem::path packages = defaultPackagesDir());
    // The answer package last submitted for a homework of `account`, if any.
    static std::optional<std::string> submittedPackage(AppServer& server, const std::string& account,
                                                       const std::string& assignmentId);
};

}  // namespace standin

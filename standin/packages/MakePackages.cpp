// cubby-homework-packages HOMEWORK_JSON OUT_DIR
//
// Makes, for every sample homework, its question package "<id>.zip" (the package
// description, the question page and three attachments: a picture, a sound and a
// short movie, and the further kinds its "extraAttachments" name: "txt" a text
// document, "pdf" a one-page worksheet, "rmvb" a movie in a format the application
// does not play), and for every
// homework submitted or later (status 4 and up) its answer package "<id>_a.zip" (the
// answer description with the child's items, the teacher's remark once it was sent
// back, and the child's picture). The media are tiny and made here, so nothing
// generated is kept in the source tree. Writes OUT_DIR/made.stamp last.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/zip/ZipWriter.h"
#include "standin/packages/SampleMedia.h"

namespace {

namespace fs = std::filesystem;

// Made once in main and shared by the packages. Main stops if one of them is empty, so the package
// functions use them unchecked.
struct Media {
    std::string png, mp3, mp4;
};

// Writes the entries in the order given and gives up at the first failure. The result of close
// counts as well, so an archive that can't be finished is reported as failed.
bool writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    auto zip = base::ZipWriter::create(path);
    if (!zip) return false;
    for (const auto& [name, bytes] : entries)
        if (!(*zip)->addBytes(name, bytes, 1765000000)) return false;
    return bool((*zip)->close());
}

// Builds the description and the archive entries side by side. Each attachment needs both: a
// resource whose "filePath" names it, and an entry stored under that same path.
bool questionPackage(const base::Json& homework, const Media& media, const fs::path& out) {
    const std::string id = base::stringOrEmpty(homework, "assignmentId");
    const std::string qid = base::stringOrEmpty(homework, "questionId");
    const std::string name = base::stringOrEmpty(homework, "assignmentName");
    base::Json description = {
        {"assignmentId", id},
        {"questionList", base::Json::array({{{"questionId", qid}, {"questionName", name}}})},
        {"resourceList",
         base::Json::array({{{"fileSuffix", "png"}, {"resourceName", "picture.png"}, {"filePath", "res/picture.png"}},
                            {{"fileSuffix", "mp3"}, {"resourceName", "sound.mp3"}, {"filePath", "res/sound.mp3"}},
                            {{"fileSuffix", "mp4"}, {"resourceName", "clip.mp4"}, {"filePath", "res/clip.mp4"}}})}};
    // A working copy that the extra kinds are added to; it must be put back into the description
    // before the dump below, or the extras would be in the archive without being listed.
    base::Json resources = description["resourceList"];
    std::vector<std::pair<std::string, std::string>> extras;
    // Homework without "extraAttachments" gets an empty list and only the three standard files. A
    // kind not handled here is passed over.
    for (const auto& kind : homework.value("extraAttachments", base::Json::array())) {
        if (kind == "txt") {
            resources.push_back(
                {{"fileSuffix", "txt"}, {"resourceName", "家长须知.txt"}, {"filePath", "res/notice.txt"}});
            extras.push_back({"res/notice.txt",
                              "家长须知\n\n1. 请陪孩子一起完成，每天不超过二十分钟。\n"
                              "2. 完成后用文字、照片、录音或视频回答。\n3. 有问题请联系班主任。\n"});
        } else if (kind == "pdf") {
            resources.push_back(
                {{"fileSuffix", "pdf"}, {"resourceName", "阅读练习.pdf"}, {"filePath", "res/reading.pdf"}});
            std::string sheet = samplemedia::worksheetPdf();
            // A worksheet that can't be drawn fails the whole package rather than leaving a listed
            // file empty.
            if (sheet.empty()) return false;
            extras.push_back({"res/reading.pdf", std::move(sheet)});
        } else if (kind == "rmvb") {
            resources.push_back(
                {{"fileSuffix", "rmvb"}, {"resourceName", "课堂录像.rmvb"}, {"filePath", "res/lesson.rmvb"}});
            // Just 64 bytes, the four characters ".RMF" and 60 zeros, with no picture or sound
            // behind them.
            extras.push_back({"res/lesson.rmvb", ".RMF" + std::string(60, '\0')});
        }
    }
    const std::string page = "<html><head><meta charset=\"utf-8\"><title>" + name + "</title></head><body><p>" + name +
                             "</p><p>请家长陪孩子完成，并用文字、照片、录音或视频回答。</p></body></html>";
    description["resourceList"] = resources;
    // The description sits at the root under the homework's id, the page in a folder named after
    // the question, and the media under "res/" as the resource list says.
    std::vector<std::pair<std::string, std::string>> entries = {{id + ".json", description.dump()},
                                                                {qid + "/" + qid + ".html", page},
                                                                {"res/picture.png", media.png},
                                                                {"res/sound.mp3", media.mp3},
                                                                {"res/clip.mp4", media.mp4}};
    entries.insert(entries.end(), extras.begin(), extras.end());
    return writeZip(out / (id + ".zip"), entries);
}

// Main calls this only for status 4 and up. Status 5 gives the child's two items; status 8 adds
// the teacher's remark as a third.
bool answerPackage(const base::Json& homework, const Media& media, const fs::path& out) {
    const std::string id = base::stringOrEmpty(homework, "assignmentId");
    const std::string qid = base::stringOrEmpty(homework, "questionId");
    const std::string submitted = base::stringOrEmpty(homework, "beginSubmitTime");
    const bool sentBack = base::leadingInteger(base::stringOrEmpty(homework, "statusId")) >= 8;
    // Builds one entry of the answer list, with its numbers as strings. Every item carries the
    // submission time as its creation time.
    auto item = [&submitted](std::string text, std::string type, std::string num, std::string teacher) {
        return base::Json{{"answerItem", text}, {"answerType", type}, {"answerNum", num},
                          {"cycleNum", "0"},    {"isPiGai", teacher}, {"createTime", submitted}};
    };
    // The first item holds its text directly, while the second holds a path: for question "12" it
    // is "12/2.cmimg".
    base::Json items =
        base::Json::array({item("我们一起完成了。", "1", "1", "0"), item(qid + "/2.cmimg", "2", "2", "0")});
    // The remark continues the numbering with "3" and is told apart from the child's items by "1"
    // in "isPiGai".
    if (sentBack) items.push_back(item("完成得很好，继续加油！", "1", "3", "1"));
    const base::Json answers = {
        {"assignmentId", id},
        {"classId", base::stringOrEmpty(homework, "classId")},
        {"studentId", base::stringOrEmpty(homework, "studentId")},
        {"beginAnswerTime", base::stringOrEmpty(homework, "beginAnswerTime")},
        {"endAnswerTime", submitted},
        {"beginSubmitTime", submitted},
        {"endSubmitTime", submitted},
        {"beginSendbackTime", base::stringOrEmpty(homework, "beginSendbackTime")},
        {"endSendbackTime", base::stringOrEmpty(homework, "endSendbackTime")},
        {"answerList", base::Json::array({{{"questionId", qid},
                                           {"studentScore", base::stringOrEmpty(homework, "studentScore")},
                                           {"answerItemList", items}}})}};
    // The picture is the same PNG as in the question package, under another suffix. Its entry name
    // starts with a slash that the item's path lacks, so change the two together.
    return writeZip(out / (id + "_a.zip"), {{id + ".json", answers.dump()}, {"/" + qid + "/2.cmimg", media.png}});
}

}  // namespace

// Exit code 2 means wrong arguments, 1 that reading, making or writing failed, and 0 that
// everything including the stamp was written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cubby-homework-packages HOMEWORK_JSON OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[2];
    auto text = base::readFile(argv[1]);
    // Parsing is tried only when the file could be read, so an unreadable file and bad JSON end in
    // the same message.
    auto list = text ? base::parseJson(*text) : std::nullopt;
    if (!list || !list->is_array()) {
        std::fprintf(stderr, "cubby-homework-packages: cannot read %s\n", argv[1]);
        return 1;
    }
    // The error code form doesn't throw on a file system error; a folder that couldn't be made
    // shows up when the first file in it can't be written.
    std::error_code ec;
    fs::create_directories(out, ec);
    // The movie is written to a scratch file in the output folder and read back into memory.
    Media media{samplemedia::picturePng(), samplemedia::toneMp3(), samplemedia::clipMp4(out / "clip.scratch.mp4")};
    // Removed before the check below, so a failed run doesn't leave it behind either.
    fs::remove(out / "clip.scratch.mp4", ec);
    if (media.png.empty() || media.mp3.empty() || media.mp4.empty()) {
        std::fprintf(stderr, "cubby-homework-packages: cannot make the media\n");
        return 1;
    }
    for (const auto& homework : *list) {
        // The status arrives as text and is compared as a number.
        const int status = int(base::leadingInteger(base::stringOrEmpty(homework, "statusId")));
        // The question package is written first, and the answer package is tried only from status
        // 4 on: status 3 gives "<id>.zip" alone, status 4 gives both. The first failure ends the
        // run before the stamp is written.
        if (!questionPackage(homework, media, out) || (status >= 4 && !answerPackage(homework, media, out))) {
            std::fprintf(stderr, "cubby-homework-packages: cannot write the packages of %s\n",
                         base::stringOrEmpty(homework, "assignmentId").c_str());
            return 1;
        }
    }
    return base::writeFileAtomic(out / "made.stamp", "") ? 0 : 1;
}

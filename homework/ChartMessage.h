// ChartMessage: one row of an answer list: an item of the parent's (messageType 1)
// or of the teacher's (0), or a time row. contentType: 1 text, 2 picture, 3 voice,
// 4 video. For a media item `content` is the file's path inside the answer folder.
// A plain value.
#pragma once

#include <string>

namespace homework {

struct ChartMessage {
    int messageType = 0;
    int contentType = 0;
    bool showTime = false;
    std::string CommitTime;
    std::string content;
    std::string time;  // whole seconds since 1970
    int resourceIndex = 0;
    std::string name;
    std::string icon;
    std::string ClassId;
    std::string StuId;
    std::string assignmentId;
    std::string questionId;
};

}  // namespace homework

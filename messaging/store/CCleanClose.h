// CCleanClose: the mark a store file gets when the store closes it cleanly, which lets
// the next open skip reading the whole file to check it. The mark is a private file
// beside the store ("<path>-closed") naming the file as it was left: its device,
// inode, size and a modification time the store gave it as it closed, one second
// behind the clock, so that any later write to the file (which stamps it with the
// time of that write) leaves it unlike the mark. The next open takes the mark away
// before the file is written again, so a process killed during that use leaves no
// mark, and the file is checked whole at the open after. The removal is not synced: a
// mark that a power cut brings back names a file that was not written since, or that
// has a log beside it (SQLite's log is emptied only as the store closes it, which
// marks it anew) or another time; none of those is taken for clean. Static functions
// over paths; any thread, one store per file.
#pragma once

#include <string>

class CCleanClose {
public:
    // Marks the file at `path`, closed cleanly just now (no connection open to it, its
    // log copied in and removed). Nothing is marked when that cannot be told.
    static void Mark(const std::string& path);
    // Takes the mark of `path` away; true when the file is as the store left it at a
    // clean close: marked, unchanged since, with no log beside it. False also when the
    // mark could not be removed (the file is then checked).
    static bool Take(const std::string& path);

    static std::string MarkPath(const std::string& path) { return path + "-closed"; }
};

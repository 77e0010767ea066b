// IndexPath: a (section, row) pair naming a row of a table or an item of a collection
// view. Plain value; any thread.
#pragma once

#include <compare>
#include <ostream>

namespace ui {

struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath forRow(long row, long section) { return IndexPath{section, row}; }
    static IndexPath forItem(long item, long section) { return IndexPath{section, item}; }
    // Collection views call the row an item.
    long item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IndexPath& p) {
    return out << "[" << p.section << "," << p.row << "]";
}

}  // namespace ui

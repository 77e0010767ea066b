// The changes a table collects between beginUpdates and endUpdates (the table's own).
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "platform/ui/TableView.h"

namespace ui {

struct TableUpdate {
    std::set<long> deletedSections, insertedSections;
    std::set<IndexPath> deletedRows;                         // old index paths
    std::set<IndexPath> insertedRows;                        // new index paths
    std::vector<std::pair<IndexPath, IndexPath>> movedRows;  // old -> new
    bool empty() const {
        return deletedSections.empty() && insertedSections.empty() && deletedRows.empty() && insertedRows.empty() &&
               movedRows.empty();
    }
};

}  // namespace ui

/*
 * Hooks the homework screens into the frame through callbacks: one creates the status table from
 * an `AsmMode`, one makes the list screen by name, and one gives the list its detail screens.
 */
#include "homework/HomeworkScreens.h"

#include "frame/DataBase.h"
#include "frame/views/FeatureScreens.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/AssignmentListViewController.h"
#include "homework/AsmMode.h"

namespace homework {

void registerHomeworkScreens() {
    frame::DataBase::sharedDataBase().registerUserTable(
        kStatusTable, [](frame::DataBase& db, std::string_view table) { db.createTableWithObject(AsmMode(), table); });
    frame::FeatureScreens::registerMaker("AssignmentListViewController",
                                         [] { return std::make_shared<AssignmentListViewController>(); });
    // `InitWith` runs before the screen is handed back, so the list receives it with record and
    // verdict set.
    AssignmentListViewController::setDetailMaker([](std::shared_ptr<AsmMode> record, int verdict) {
        auto screen = std::make_shared<AssignmentDetailViewController>();
        screen->InitWith(std::move(record), verdict);
        return screen;
    });
}

}  // namespace homework

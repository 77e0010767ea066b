#include "homework/HomeworkScreens.h"

#include "app/views/FeatureScreens.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/AssignmentListViewController.h"

namespace homework {

void registerHomeworkScreens() {
    app::FeatureScreens::registerMaker("AssignmentListViewController",
                                       [] { return std::make_shared<AssignmentListViewController>(); });
    AssignmentListViewController::setDetailMaker([](std::shared_ptr<AsmMode> record, int verdict) {
        auto screen = std::make_shared<AssignmentDetailViewController>();
        screen->InitWith(std::move(record), verdict);
        return screen;
    });
}

}  // namespace homework

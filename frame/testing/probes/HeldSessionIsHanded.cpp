// A screen and a cell holding their sessions, for the ctest case
// compile_fails.held_session_is_handed (never built into a program). As it stands each
// holder is handed its session (the screen the one it is made in, the cell its screen's)
// and it compiles. Each variant makes a holder that takes no session and so would take
// whichever is current, and must not compile.
#include <memory>

#include "frame/Session.h"

namespace {

class ProbeCell {
public:
    explicit ProbeCell(frame::Session& session) : session_(session) {}
#if defined(A_MEMBER_MADE_BY_DEFAULT)
    ProbeCell() = default;
#endif

private:
    frame::HeldSession session_;
};

class ProbeScreen {
public:
    std::shared_ptr<ProbeCell> cell() const { return std::make_shared<ProbeCell>(*session_); }

private:
    frame::HeldSession session_{frame::Session::current()};
};

}  // namespace

void HeldSessionIsHanded() {
    ProbeScreen screen;
    (void)screen.cell();
#if defined(A_MEMBER_MADE_BY_DEFAULT)
    ProbeCell cell;
#elif defined(A_LOCAL_MADE_BY_DEFAULT)
    frame::HeldSession held;
#elif defined(A_VALUE_MADE_BY_DEFAULT)
    (void)frame::HeldSession{};
#endif
}

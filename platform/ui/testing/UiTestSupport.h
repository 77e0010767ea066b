// Shared fixture for the view tests: a manual clock, an empty main run loop, a
// 320 x 568 key window, and no first responder or keyboard left over.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

namespace ui::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        Keyboard::shared().reset();
        window_ = std::make_shared<Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        if (Responder* r = Responder::currentFirstResponder()) r->resignFirstResponder();
        window_.reset();
        base::RunLoop::main().reset();
        Keyboard::shared().reset();
        base::setClock(nullptr);
    }
    void advance(double seconds) { base::RunLoop::main().advance(seconds); }
    // How many pixels of `part` (window points, drawn at scale 1) are not white: on a
    // white window, what is drawn there.
    int inkIn(const gfx::Rect& part) const {
        Surface s = window_->render(1);
        const int stride = cairo_image_surface_get_stride(s.get());
        const unsigned char* data = cairo_image_surface_get_data(s.get());
        int ink = 0;
        for (int y = int(part.minY()); y < int(part.maxY()); ++y)
            for (int x = int(part.minX()); x < int(part.maxX()); ++x)
                if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != 0xFFFFFF) ++ink;
        return ink;
    }

    std::shared_ptr<base::ManualClock> clock_;
    std::shared_ptr<Window> window_;
};

}  // namespace ui::testing

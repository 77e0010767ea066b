/*
 * Sets the crop size and scale limits at construction, then recolours the save button, if present,
 * when a transform starts and ends.
 */
#include "account/DemoImageEditor.h"

namespace account {

DemoImageEditor::DemoImageEditor() {
    setCropSize({320, 320});
    setMinimumScale(0.2);
    setMaximumScale(10.0);
}

void DemoImageEditor::startTransformHook() {
    if (saveButton()) saveButton()->setTintColor(gfx::Color::fromRGB(0, 49, 98));
}

void DemoImageEditor::endTransformHook() {
    if (saveButton()) saveButton()->setTintColor(gfx::Color::fromRGB(0, 128, 255));
}

}  // namespace account

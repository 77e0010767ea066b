// KWBackBarButtonItem: the kit's back button for a navigation bar: the back arrow of
// "Kestwin.bundle" beside a white 15-pt title, `width` points wide, calling `action`
// on a tap. Made by the chat screen and the location screens; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

std::shared_ptr<ui::BarButtonItem> KWBackBarButtonItem(const std::string& title, double width,
                                                       std::function<void()> action);

// The same button titled "Back" (localised) that pops `screen` off its navigation
// stack, animated: the kit's screens without a way back of their own (the
// public-service profile and web page) look like its chat screen.
std::shared_ptr<ui::BarButtonItem> KWPoppingBackBarButtonItem(std::weak_ptr<ui::ViewController> screen);

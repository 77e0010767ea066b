#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

const std::optional<std::string>& Pasteboard::string() const {
    // Another program may have copied since: the system clipboard is the truth.
    if (system_.read) string_ = system_.read();
    return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
    string_ = std::move(text);
    if (system_.write) system_.write(string_.value_or(""));
}

}  // namespace ui

// Pasteboard: the process-wide general pasteboard holding one string. Main thread.
#pragma once

#include <optional>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();
    // nullopt when nothing was copied (or it was cleared), which differs from "".
    const std::optional<std::string>& string() const { return string_; }
    void setString(std::optional<std::string> text) { string_ = std::move(text); }

private:
    std::optional<std::string> string_;
};

}  // namespace ui

// Pasteboard: the process-wide general pasteboard holding one string. On a desktop
// the shell connects it to the system clipboard (setSystemClipboard), so what the
// application copies can be pasted into other programs and the other way round.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();
    // nullopt when nothing was copied (or it was cleared), which differs from "".
    const std::optional<std::string>& string() const;
    void setString(std::optional<std::string> text);

    // Reads and writes of a system clipboard: `read` answers nullopt when it holds
    // no text. Empty functions go back to the pasteboard's own string.
    struct SystemClipboard {
        std::function<std::optional<std::string>()> read;
        std::function<void(const std::string&)> write;
    };
    void setSystemClipboard(SystemClipboard clipboard) { system_ = std::move(clipboard); }

private:
    mutable std::optional<std::string> string_;
    SystemClipboard system_;
};

}  // namespace ui
